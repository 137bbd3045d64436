#include "platform/wildcard.h"

#include <algorithm>
#include <cstddef>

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

WildcardPattern::Form formOf(std::string_view pattern) {
  WildcardPattern::Form form;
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

// With literal bytes of ASCII alone, every offset the match reaches starts
// a character (an ASCII byte is a character of its own), so the name is a
// plain string of characters and the usual two pointers decide: the last
// "*" met is the only point to go back to, taking one character more.
bool matchesByCharacters(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // the pattern offset of the last "*" met
  std::size_t starEnd = 0;                    // where its run of the name now ends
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

// A literal byte above 127 can stop inside a character, and a "*" behind
// it then steps over characters that begin there, so where a later "*" may
// stop depends on how the text before it was matched. Walks the name once,
// keeping for the offsets just ahead (a character is at most four bytes)
// the pattern positions that can stand there.
bool matchesByBytes(std::string_view pattern, std::string_view name, std::vector<char>& table) {
  constexpr std::size_t rows = longestCharacter + 1;
  const std::size_t width = pattern.size() + 1;
  table.assign(rows * width, 0);  // keeps its storage from the name before
  const auto row = [&](std::size_t n) { return table.data() + (n % rows) * width; };
  row(0)[0] = 1;
  for (std::size_t n = 0;; ++n) {
    char* here = row(n);
    // Ascending p, so the empty run of a "*" is taken up in the same pass.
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

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern)
    : whole_(formOf(pattern)),
      endsInDotStar_(pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*"),
      withoutDotStar_(endsInDotStar_ ? formOf(pattern.substr(0, pattern.size() - 2)) : Form()) {}

bool WildcardPattern::matchesForm(const Form& form, std::string_view name) {
  // The fixed characters take a byte each at least, a "?" four at most.
  if (name.size() < form.fewestBytes || (!form.hasStar && name.size() > form.mostBytes)) {
    return false;
  }
  return form.asciiLiterals ? matchesByCharacters(form.text, name)
                            : matchesByBytes(form.text, name, reachable_);
}

bool WildcardPattern::matches(std::string_view name) {
  if (!hasWildcards(whole_.text)) return caseFoldedCompare(whole_.text, name) == 0;
  if (matchesForm(whole_, name)) return true;
  return endsInDotStar_ && name.find('.') == std::string_view::npos &&
         matchesForm(withoutDotStar_, name);
}

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  return WildcardPattern(pattern).matches(name);
}

bool hasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

std::string caseFolded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(upperCased(c));
  return folded;
}

int caseFoldedCompare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = upperCased(a[i]);
    const unsigned char y = upperCased(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
