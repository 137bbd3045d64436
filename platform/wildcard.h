// File-name wild cards as DOS users know them, on whole Linux names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A pattern made ready once for every name of a directory: "?" stands for
// one character (a whole UTF-8 sequence counts as one), "*" for any run of
// characters, letters match without regard to case, and a pattern ending in
// ".*" also matches a name that has no dot at all, so "*.*" matches every
// name. A run of "*" counts as one, and a pattern whose other characters
// cannot fit in the name is rejected before any matching. Most names go
// through the two-pointer match, which mostly walks the name once whatever
// its bytes; a name with a character that begins with one of the pattern's
// but goes on past it takes a pass over the pattern on sets of the name's
// offsets instead. Matching a name allocates nothing: the sets keep their
// storage from one name to the next.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  bool matches(std::string_view name);

  // One way of reading the pattern: its text with every run of "*" made
  // one, and what the name needs for it to fit.
  struct Form {
    std::string text;
    std::size_t fewestBytes = 0;  // one for each "?" and literal byte
    std::size_t mostBytes = 0;    // four for each "?", one for a literal; no bound with a "*"
    bool hasStar = false;
  };

 private:
  bool matchesForm(const Form& form, std::string_view name);
  bool splitsCharacter(std::string_view name) const;
  bool matchesByOffsets(std::string_view pattern, std::string_view name);

  Form whole_;
  bool endsInDotStar_;
  Form withoutDotStar_;  // the pattern before its final ".*"
  // For each lead byte, the fewest continuation bytes of the pattern's
  // characters that begin with it, when one has fewer than three (otherwise
  // noShortCharacter).
  std::array<std::uint8_t, 256> shortestCharacter_{};
  bool hasShortCharacter_ = false;
  bool hasCutCharacter_ = false;  // one shorter than its lead byte announces
  // For each byte, the place among the pattern's literal bytes of its
  // upper-cased form; 0, a place of its own, for those the pattern does not
  // hold. literalCount_ counts the places, 0 too.
  std::array<std::uint16_t, 256> literalSlot_{};
  std::size_t literalCount_ = 1;
  std::vector<std::uint64_t> offsetSets_;  // the sets of the offsets match, kept between names
};

bool wildcardMatches(std::string_view pattern, std::string_view name);

// A pattern without "?" or "*" matches exactly the names whose caseFolded
// form equals its own, so a search can look such a name up instead of
// trying every name of the directory.
bool hasWildcards(std::string_view pattern);
std::string caseFolded(std::string_view name);
// Compares the caseFolded forms of `a` and `b` (negative, 0, positive)
// without making them.
int caseFoldedCompare(std::string_view a, std::string_view b);

}  // namespace qz
