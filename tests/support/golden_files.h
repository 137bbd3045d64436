// The expected output of each program for one document that holds every
// byte 0-255 (tests/golden/), typed from the documented tables rather than
// computed by the code under test. The tests and the fuzzers take their
// expected bytes from here.
//
// every_byte.DOC starts with 0x1A, which is data there (a document ends at
// its first 0x1A from the second byte on), then carries every other byte in
// rising order. A program's golden file is every_byte followed by its output
// extension, and holds what that program writes for each byte of it in
// turn: one byte for each byte below 128, and for each byte from 128 on the
// same number of bytes, which the file's length gives (one for a byte map,
// five for a Ventura code).
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "programs/program_table.h"

namespace qz {

namespace golden {

inline std::string fileBytes(const std::string& name) {
  const std::string path = std::string(QZ_GOLDEN_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read the golden file %s\n", path.c_str());
    std::abort();
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Codes = std::array<std::string, 256>;

// What the program whose outputs end in `extension` (".QZ5", ".TXT", ...)
// writes for each byte, from its golden file.
inline Codes readCodes(std::string_view extension) {
  const std::string name = "every_byte" + std::string(extension);
  const std::string document = fileBytes("every_byte.DOC");
  const std::string output = fileBytes(name);
  const std::size_t lowBytes = 128;
  const std::size_t highWidth = (output.size() - lowBytes) / (256 - lowBytes);
  if (document.size() != 256 || output.size() != lowBytes + highWidth * (256 - lowBytes) ||
      highWidth == 0) {
    std::fprintf(stderr, "the golden file %s does not fit every_byte.DOC\n", name.c_str());
    std::abort();
  }
  Codes codes;
  std::size_t at = 0;
  for (const char c : document) {
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t width = byte < lowBytes ? 1 : highWidth;
    codes[byte] = output.substr(at, width);
    at += width;
  }
  return codes;
}

// The codes of that program. Every program of the list has a golden file,
// and all are read at the first call.
inline const Codes& codesOf(std::string_view extension) {
  static const std::map<std::string, Codes, std::less<>> everyProgram = [] {
    std::map<std::string, Codes, std::less<>> codes;
    for (const ConversionProfile* profile : programProfiles) {
      codes.emplace(profile->outputExtension, readCodes(profile->outputExtension));
    }
    return codes;
  }();
  const auto found = everyProgram.find(extension);
  if (found == everyProgram.end()) {
    std::fprintf(stderr, "no program writes %s\n", std::string(extension).c_str());
    std::abort();
  }
  return found->second;
}

// `bytes` as that program writes them, every byte on its own (the
// end-of-data rule is the caller's).
inline std::string transformed(std::string_view extension, std::string_view bytes) {
  const Codes& codes = codesOf(extension);
  std::string out;
  for (const char c : bytes) out += codes[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace golden

}  // namespace qz
