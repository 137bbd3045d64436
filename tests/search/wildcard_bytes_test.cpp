// What a wild card steps over, byte by byte: the letters that fold, the
// bytes beside them that do not, and stray bytes that begin no character.
#include <gtest/gtest.h>

#include <string>

#include "platform/wildcard.h"

namespace qz {

namespace {

TEST(WildcardBytes, EveryLetterFoldsAndNothingBesideThem) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::size_t i = 0; i < lower.size(); ++i) {
    SCOPED_TRACE(lower[i]);
    EXPECT_TRUE(wildcardMatches(std::string("*") + lower[i], std::string(1, upper[i])));
    EXPECT_TRUE(wildcardMatches(std::string("*") + upper[i], std::string(1, lower[i])));
    EXPECT_EQ(caseFoldedCompare(std::string(1, lower[i]), std::string(1, upper[i])), 0);
  }
  // The neighbours of the two alphabets: @ [ ` { are no letters.
  const struct {
    const char* pattern;
    const char* name;
  } unfolded[] = {{"*`", "@"}, {"*@", "`"}, {"*{", "["}, {"*[", "{"}};
  for (const auto& c : unfolded) {
    SCOPED_TRACE(c.pattern);
    EXPECT_FALSE(wildcardMatches(c.pattern, c.name));
  }
}

// A byte from 0x80 to 0xBF that follows no lead byte is a character of its
// own, as is a lead byte that no continuation follows; only a lead byte
// takes the continuation bytes behind it.
TEST(WildcardBytes, StrayBytesAreOneCharacterEach) {
  const struct {
    const char* pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {"A??", "A\x80\x80", true},
      {"A?", "A\x80\x80", false},
      {"*A??", "A\xBF\x80", true},
      {"A?", "A\xC3\xA9", true},  // é is one character
      {"A??", "A\xC3\xA9", false},
      {"A??",
       "A\xC3"
       "B",
       true},  // a lead byte cut short
      {"A?B",
       "A\xE2\x82\xAC"
       "B",
       true},  // € is one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" on ") + c.name);
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches);
  }
}

}  // namespace

}  // namespace qz
