// File-name wild cards as DOS users know them, on whole Linux names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A pattern made ready once for every name of a directory: "?" stands for
// one character (a whole UTF-8 sequence counts as one), "*" for any run of
// characters, letters match without regard to case, and a pattern ending in
// ".*" also matches a name that has no dot at all, so "*.*" matches every
// name. A run of "*" counts as one, and a pattern whose other characters
// cannot fit in the name is rejected before any matching, so a pattern of
// any length costs no more than one about twice the name's length; the
// two-pointer match mostly walks the name once. Matching a name allocates
// nothing: the table of the general match is kept from one name to the next.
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
    bool asciiLiterals = true;
  };

 private:
  bool matchesForm(const Form& form, std::string_view name);

  Form whole_;
  bool endsInDotStar_;
  Form withoutDotStar_;          // the pattern before its final ".*"
  std::vector<char> reachable_;  // the table of the general match, kept between names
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
