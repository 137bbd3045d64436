// The wild-card matcher against a plain search of every way the pattern
// can take the name: "?" one character (a byte of 0xC0 or above with the
// continuation bytes behind it, at most four bytes in all; any other byte
// alone), "*" any run of whole characters, other bytes themselves, ASCII
// letters without regard to case; a pattern ending in ".*" also takes a
// name without a dot as the rest of the pattern would.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.h"

namespace qz {

namespace {

std::size_t characterLength(std::string_view name, std::size_t at) {
  std::size_t length = 1;
  if (static_cast<std::uint8_t>(name[at]) < 0xC0) return length;
  while (length < 4 && at + length < name.size() &&
         static_cast<std::uint8_t>(name[at + length]) >= 0x80 &&
         static_cast<std::uint8_t>(name[at + length]) <= 0xBF) {
    ++length;
  }
  return length;
}

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

class Search {
 public:
  Search(std::string_view pattern, std::string_view name)
      : pattern_(pattern), name_(name), seen_((pattern.size() + 1) * (name.size() + 1), unknown) {}

  // Whether pattern[p..] takes name[n..] whole.
  bool matches(std::size_t p, std::size_t n) {
    char& memo = seen_[p * (name_.size() + 1) + n];
    if (memo == unknown) memo = decide(p, n) ? yes : no;
    return memo == yes;
  }

 private:
  static constexpr char unknown = 0, yes = 1, no = 2;

  bool decide(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    if (pattern_[p] == '*') {
      for (std::size_t k = n;; k += characterLength(name_, k)) {
        if (matches(p + 1, k)) return true;
        if (k == name_.size()) return false;
      }
    }
    if (n == name_.size()) return false;
    if (pattern_[p] == '?') return matches(p + 1, n + characterLength(name_, n));
    return folded(pattern_[p]) == folded(name_[n]) && matches(p + 1, n + 1);
  }

  std::string_view pattern_;
  std::string_view name_;
  std::vector<char> seen_;
};

bool reference(std::string_view pattern, std::string_view name) {
  if (Search(pattern, name).matches(0, 0)) return true;
  const bool dotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return dotStar && name.find('.') == std::string_view::npos &&
         Search(pattern.substr(0, pattern.size() - 2), name).matches(0, 0);
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string pattern = provider.ConsumeRandomLengthString(64);
  const std::string name = provider.ConsumeRemainingBytesAsString();
  if (name.size() > 255) return 0;  // longer than a file name can be
  if (wildcardMatches(pattern, name) != reference(pattern, name)) std::abort();
  return 0;
}

}  // namespace qz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qz::fuzzOneInput(data, size);
}
