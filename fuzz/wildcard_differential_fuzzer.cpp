// The wild-card matcher against the one it replaced, which walked every
// name with a table of pattern positions whenever the pattern held a byte
// above 127: slow on long patterns, but plainly right. Both must take and
// refuse the same names, for patterns far longer than the plain search of
// wildcard_fuzzer can afford.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.h"

namespace qz {

namespace earlier {

unsigned char upperCased(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

constexpr std::size_t longestCharacter = 4;
std::size_t characterLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  if (static_cast<unsigned char>(text[at]) >= 0xC0) {
    while (length < longestCharacter && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
      ++length;
    }
  }
  return length;
}

struct Form {
  std::string text;
  std::size_t fewestBytes = 0;
  std::size_t mostBytes = 0;
  bool hasStar = false;
  bool asciiLiterals = true;
};

Form formOf(std::string_view pattern) {
  Form form;
  for (const char c : pattern) {
    if (c == '*') {
      if (form.hasStar && form.text.back() == '*') continue;
      form.hasStar = true;
    } else {
      ++form.fewestBytes;
      form.mostBytes += c == '?' ? longestCharacter : 1;
      if (static_cast<unsigned char>(c) >= 0x80) form.asciiLiterals = false;
    }
    form.text += c;
  }
  return form;
}

bool matchesByCharacters(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starEnd = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starEnd = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += characterLength(name, n);
      ++p;
    } else if (p < pattern.size() && upperCased(pattern[p]) == upperCased(name[n])) {
      ++n;
      ++p;
    } else if (star != std::string_view::npos) {
      starEnd += characterLength(name, starEnd);
      n = starEnd;
      p = star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// For the offsets just ahead (a character is at most four bytes), the
// pattern positions that can stand there.
bool matchesByBytes(std::string_view pattern, std::string_view name) {
  constexpr std::size_t rows = longestCharacter + 1;
  const std::size_t width = pattern.size() + 1;
  std::vector<char> table(rows * width, 0);
  const auto row = [&](std::size_t n) { return table.data() + (n % rows) * width; };
  row(0)[0] = 1;
  for (std::size_t n = 0;; ++n) {
    char* here = row(n);
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      if (here[p] == 0) continue;
      if (pattern[p] == '*') {
        here[p + 1] = 1;
        if (n < name.size()) row(n + characterLength(name, n))[p] = 1;
      } else if (n == name.size()) {
        continue;
      } else if (pattern[p] == '?') {
        row(n + characterLength(name, n))[p + 1] = 1;
      } else if (upperCased(pattern[p]) == upperCased(name[n])) {
        row(n + 1)[p + 1] = 1;
      }
    }
    if (n == name.size()) return here[pattern.size()] != 0;
    std::fill(here, here + width, 0);
  }
}

bool matchesForm(const Form& form, std::string_view name) {
  if (name.size() < form.fewestBytes || (!form.hasStar && name.size() > form.mostBytes)) {
    return false;
  }
  return form.asciiLiterals ? matchesByCharacters(form.text, name)
                            : matchesByBytes(form.text, name);
}

bool matches(std::string_view pattern, std::string_view name) {
  if (!hasWildcards(pattern)) return caseFoldedCompare(pattern, name) == 0;
  if (matchesForm(formOf(pattern), name)) return true;
  const bool dotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return dotStar && name.find('.') == std::string_view::npos &&
         matchesForm(formOf(pattern.substr(0, pattern.size() - 2)), name);
}

}  // namespace earlier

// The pattern first, then names; one pattern is made ready once and tried
// on every name, as a search does, so that what it keeps from one name to
// the next is tried too.
int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string pattern = provider.ConsumeRandomLengthString(512);
  WildcardPattern matcher(pattern);
  while (provider.remaining_bytes() > 0) {
    const std::string name = provider.ConsumeRandomLengthString(255);
    if (matcher.matches(name) != earlier::matches(pattern, name)) std::abort();
  }
  return 0;
}

}  // namespace qz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qz::fuzzOneInput(data, size);
}
