// The expected output of each program for one document that holds every
// byte 0-255 (tests/golden/), typed from the documented tables rather than
// computed by the code under test. The tests and the fuzzers take their
// expected bytes from here.
//
// every_byte.DOC starts with 0x1A, which is data there (a document ends at
// its first 0x1A from the second byte on), then carries every other byte in
// rising order; each program's output holds what that program writes for
// each byte of it in turn: one byte, or five for a byte from 128 on in the
// Ventura text (.TXT).
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

// What the program whose outputs end in `extension` (".QZ5", ".QZ1" or
// ".TXT") writes for each byte, read once from the golden files.
inline Codes readCodes(std::string_view extension) {
  const std::string document = fileBytes("every_byte.DOC");
  const std::string output = fileBytes("every_byte" + std::string(extension));
  Codes codes;
  std::size_t at = 0;
  for (const char c : document) {
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t width = extension == ".TXT" && byte >= 128 ? 5 : 1;
    codes[byte] = output.substr(at, width);
    at += width;
  }
  if (document.size() != 256 || at != output.size()) {
    std::fprintf(stderr, "the golden file every_byte%s does not fit every_byte.DOC\n",
                 std::string(extension).c_str());
    std::abort();
  }
  return codes;
}

inline const Codes& codesOf(std::string_view extension) {
  static const Codes versionFive = readCodes(".QZ5");
  static const Codes versionOne = readCodes(".QZ1");
  static const Codes ventura = readCodes(".TXT");
  if (extension == ".QZ5") return versionFive;
  if (extension == ".QZ1") return versionOne;
  if (extension == ".TXT") return ventura;
  std::fprintf(stderr, "no golden file for %s\n", std::string(extension).c_str());
  std::abort();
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
