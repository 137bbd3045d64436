#include "platform/wildcard.h"

#include <cstddef>
#include <vector>

namespace {

unsigned char upperCased(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// Bytes taken by the character that starts at `at`: a UTF-8 lead byte with
// the continuation bytes behind it, otherwise a single byte. The search
// keeps this lenient splitter of its own rather than the screen's
// (run/display_text.h): it matches names as they are on disk, which do not
// change with the terminal's locale, so "?" must step over the same bytes
// whatever LANG says, and a broken sequence must still match as bytes.
std::size_t characterLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  if (static_cast<unsigned char>(text[at]) >= 0xC0) {
    while (length < 4 && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
      ++length;
    }
  }
  return length;
}

// Walks the name once, keeping for each name offset the pattern positions
// that can stand there. A greedy match with one back-up point is not
// enough: "?" and "*" step over whole characters while a literal byte can
// stop inside one, so where a later "*" may stop depends on how the text
// before it was matched.
bool matchesWholeName(std::string_view pattern, std::string_view name) {
  const std::size_t width = pattern.size() + 1;
  std::vector<char> reachable((name.size() + 1) * width, 0);
  const auto at = [&](std::size_t n, std::size_t p) -> char& { return reachable[n * width + p]; };
  at(0, 0) = 1;
  for (std::size_t n = 0; n <= name.size(); ++n) {
    // Ascending p, so the empty run of a "*" is taken up in the same pass.
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      if (at(n, p) == 0) continue;
      if (pattern[p] == '*') {
        at(n, p + 1) = 1;
        if (n < name.size()) at(n + characterLength(name, n), p) = 1;
      } else if (n == name.size()) {
        continue;
      } else if (pattern[p] == '?') {
        at(n + characterLength(name, n), p + 1) = 1;
      } else if (upperCased(pattern[p]) == upperCased(name[n])) {
        at(n + 1, p + 1) = 1;
      }
    }
  }
  return at(name.size(), pattern.size()) != 0;
}

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  if (!hasWildcards(pattern)) return caseFolded(pattern) == caseFolded(name);
  if (matchesWholeName(pattern, name)) return true;
  const bool endsInDotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return endsInDotStar && name.find('.') == std::string_view::npos &&
         matchesWholeName(pattern.substr(0, pattern.size() - 2), name);
}

bool hasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

std::string caseFolded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(upperCased(c));
  return folded;
}
