// Files for the fault, interruption and big-input tests: a scratch
// directory of each test's own, and the expected transform of a document.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/conversion_profile.h"

namespace faults {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/qz-faults-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& contents) const {
    std::ofstream(at(name), std::ios::binary) << contents;
  }
  // The whole file in one read ("" when there is none).
  std::string read(const std::string& name) const {
    std::ifstream file(at(name), std::ios::binary | std::ios::ate);
    if (!file) return "";
    std::string contents(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    return contents;
  }
  bool exists(const std::string& name) const {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(at(name), ignored));
  }
  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string path_;
};

// What the profile's transform makes of `bytes`, every byte converted on
// its own, so no bulk path of the transform is taken.
inline std::string transformed(const ConversionProfile& profile, const std::string& bytes) {
  std::string out;
  std::uint8_t codes[8];
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::size_t size = profile.transform.transform(&byte, 1, codes);
    out.append(reinterpret_cast<const char*>(codes), size);
  }
  return out;
}

// The screen up to the first progress line: an empty line, the banner and
// an empty line.
inline std::string bannerScreen(const ConversionProfile& profile) {
  std::string screen = "\r\n";
  for (const std::string_view line : profile.bannerLines) screen += std::string(line) + "\r\n";
  return screen + "\r\n";
}

inline std::string converting(const std::string& input, const std::string& output) {
  return "Converting " + input + " to " + output + " . . . ";
}

inline std::string endScreen(const ConversionProfile& profile) {
  return "\r\n" + std::string(profile.endLine) + "\r\n";
}

}  // namespace faults
