#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {

namespace {

struct MatchCase {
  std::string pattern;
  std::string name;
  bool matches;
};

std::string repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// A name as long as a name can be: 241 digits and ".QZ5".
const std::string longestName = repeated("1234567890", 24) + "1.QZ5";

TEST(Wildcard, MatchesAsDosUsersExpect) {
  const MatchCase cases[] = {
      {"A.DOC", "A.DOC", true},
      {"A.DOC", "a.doc", true},  // without regard to case
      {"a.doc", "A.DoC", true},
      {"A.DOC", "A.DOCX", false},
      {"A.DOC", "BA.DOC", false},
      {"*.DOC", "LETTER.DOC", true},
      {"*.DOC", "LETTER.TXT", false},
      {"*.DOC", ".DOC", true},
      {"*", "README", true},
      {"*", "a.b.c", true},
      {"*.*", "README", true},  // ".*" also takes a name with no dot
      {"*.*", "A.DOC", true},
      {"READ*.*", "README", true},
      {"*.DO*", "README", false},
      {"A?.DOC", "AB.DOC", true},
      {"A?.DOC", "A.DOC", false},
      {"A?.DOC", "ABC.DOC", false},
      {"?", "\xC3\xBC", true},  // one UTF-8 character
      {"M?ller.DOC", "M\xC3\xBCller.DOC", true},
      {"??", "\xC3\xBC", false},
      {"*er.DOC", "Brief-M\xC3\xBCller.DOC", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*a", "aaab", false},
      {"", "", true},
      {"", "A", false},
      {"A\\B", "a\\b", true},  // a backslash is an ordinary character
      // A literal byte can stop inside a character (here 0xFF 0x9B, taken as
      // one), and only then can the "*" behind it stop before the 0x9B.
      {"*\xFF*\x9B", "\xFF\xFF\x9B", true},
      {"*\xFF\x9B", "\xFF\xFF\x9B", true},
      {"*\x9B", "\xFF\xFF\x9B", false},  // "*" never stops inside a character
      // The last "*" is the one to go back to; an earlier one keeps its run.
      {"*ab", "aab", true},
      {"*a*b", "abXaXb", true},
      {"a*b?d", "abbcd", true},
      {"*?*?", "\xC3\xBC", false},
      {"*?*?", "\xC3\xBC\xC3\xBC", true},
      {"A.**", "A", false},  // only a final ".*" takes a name without a dot
      {"A**.*", "A", true},
      {"A**.**", "A", false},
      // "?" takes four bytes at most: a lead byte and three continuation bytes.
      {"?", "\xF0\x9F\x98\x80", true},
      {"?", "\xF0\x80\x80\x80\x80", false},
      {"??", "\xF0\x80\x80\x80\x80", true},
      {"?.DOC", "\xF0\x9F\x98\x80.DOC", true},
      // Patterns far longer than any name.
      {repeated("*", 100000), "A.DOC", true},
      {repeated("*", 100000), longestName, true},
      {repeated("*", 100000) + "5", longestName, true},
      {repeated("*", 50000) + "1.QZ" + repeated("*", 50000), longestName, true},
      {repeated("*", 50000) + "1.QZ" + repeated("*", 50000) + "6", longestName, false},
      {repeated("?", 100000), longestName, false},
      {repeated("?", 245), longestName, true},
      {repeated("?", 244), longestName, false},
      {repeated("?", 246), longestName, false},
      {repeated("?", 100000), "", false},
      {repeated("*?", 245), longestName, true},
      {repeated("*?", 246), longestName, false},
      {repeated("*1", 25) + "*", longestName, true},
      {repeated("*1", 26) + "*", longestName, false},
      {repeated("*\xC3\xA9", 100), repeated("\xC3\xA9", 100), true},
      {repeated("*\xC3\xA9", 101), repeated("\xC3\xA9", 100), false},
      {repeated("*\xC3\xA9", 50000), repeated("\xC3\xA9", 100), false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches)
        << c.pattern.substr(0, 40) << " ~ " << c.name.substr(0, 40);
  }
}

// A pattern's character that a longer one of the name begins with
// ("\xC3" or "\xC3\xA9" in "\xC3\xA9\xA9", which the name splits as one
// character) leaves the match inside that character: a "?" there takes one
// byte, and a "*" there may stop at every byte up to the character's end,
// then only where characters start.
TEST(Wildcard, StopsInsideACharacterOnlyWhereALiteralLeftIt) {
  const MatchCase cases[] = {
      {"*\xC3?", "\xC3\xA9", true},
      {"*\xC3??", "\xC3\xA9", false},
      {"\xC3*\xA9", "\xC3\xA9", true},
      {"\xC3*\xA9", "\xC3X\xA9", true},  // a byte of its own after an ASCII one
      {"*\xC3\xA9*Z", "\xC3\xA9\xA9Z", true},
      {"*\xC3\xA9?Z", "\xC3\xA9\xA9Z", true},
      {"*\xC3\xA9??Z", "\xC3\xA9\xA9Z", false},
      {"*\xC3\xA9*\xA9Z", "\xC3\xA9\xA9Z", true},
      {"*\xC3\xA9*\xA9Z", "\xC3\xA9Z\xA9Z", true},
      {"*\xF0\x9F?*\x80", "\xF0\x9F\x98\x80\x80", true},
      {"*\xF0?", "\xF0\x9F\x98\x80", false},
      {"*\xF0???", "\xF0\x9F\x98\x80", true},
      {"*\xF0*\x98*", "\xF0\x9F\x98\x80", true},
      {"*\xF0*\x80", "\xF0\x9F\x98\x80", true},
      {"*\xF0\x9F\x98*\x9F", "\xF0\x9F\x98\x80", false},
      // The first "\xC3" stands alone; only the second leaves the match
      // inside a character, where a "*" may stop at its last byte and "?"
      // takes one byte.
      {"*\xC3*\x80", "\xC3\xC3\xA9\xA9\x80", true},
      {"*\xC3*\x80", "\xC3\xC3\xA9\xA9\xA9", false},
      {"*\xC3??", "\xC3\xC3\xA9\x80", true},
      {"*\xC3??", "\xC3\xC3\xA9", false},
      {"*\xC3\xA9.*", "\xC3\xA9\xA9", false},  // without ".*", "*\xC3\xA9" ends too soon
      {"\xC3?.*", "\xC3\xA9\xA9", false},
      {repeated("*", 100000) + "\xC3", "\xC3\xA9", false},
      {repeated("*", 100000) + "\xC3*", "x\xC3\xA9", true},
      {repeated("*\xC3", 85) + "*", repeated("\xC3\xA9\xA9", 85), true},
      {repeated("*\xC3", 86) + "*", repeated("\xC3\xA9\xA9", 85), false},
      {repeated("*\xC3\xA9", 85) + "*\xA9", repeated("\xC3\xA9\xA9", 85), true},
      {repeated("*\xC3\xA9*\xA9", 85), repeated("\xC3\xA9\xA9", 85), true},
      {repeated("*\xC3\xA9*\xA9", 85) + "?", repeated("\xC3\xA9\xA9", 85), false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches)
        << c.pattern.substr(0, 40) << " ~ " << c.name.substr(0, 40);
  }
}

// A name's character longer than its lead byte announces ("\xC3\xA9\xA9",
// "\xE2\x82\xAC\xAC") after a whole one: only a pattern's character taken
// inside the longer one lets the "*" behind it stop at the stray byte (and
// a "?" there step over the character behind it). The first whole
// character misleads a match that takes the earliest place; the longer one
// is tried at every offset near the name's start and end and around every
// 64 bytes, names past 255 bytes too.
TEST(Wildcard, FindsTheMatchInsideALongerCharacterWhereverItLies) {
  const struct {
    std::string pattern;
    std::string whole;
    std::string longer;
  } kinds[] = {
      {"*\xC3\xA9*\xA9*", "\xC3\xA9", "\xC3\xA9\xA9"},
      {"*\xE2\x82\xAC*\xAC*", "\xE2\x82\xAC", "\xE2\x82\xAC\xAC"},
      {"*\xC3\xA9*\xA9?y*", "\xC3\xA9", "\xC3\xA9\xA9\xF0\x9F\x98\x80y"},
  };
  std::vector<std::size_t> offsets;
  for (const std::size_t around : {0U, 64U, 128U, 192U, 256U}) {
    for (std::size_t before = around < 12 ? 0 : around - 12; before <= around + 8; ++before) {
      offsets.push_back(before);
    }
  }
  for (const auto& kind : kinds) {
    WildcardPattern pattern(kind.pattern);
    for (const std::size_t before : offsets) {
      for (std::size_t after = 0; after <= 12; ++after) {
        const std::string pad = repeated("x", before) + kind.whole;
        SCOPED_TRACE(testing::Message()
                     << kind.pattern << ", " << before << " bytes before, " << after << " after");
        EXPECT_TRUE(pattern.matches(pad + kind.longer + repeated("z", after)));
        EXPECT_FALSE(pattern.matches(pad + kind.whole + repeated("z", after)));
      }
    }
  }
}

// One pattern made ready once serves a whole directory: what it keeps from
// a long name must not leak into a shorter one, nor the other way round.
TEST(Wildcard, OnePatternServesManyNames) {
  WildcardPattern pattern("*\xC3*\xA9*Z");
  const struct {
    std::string name;
    bool matches;
  } names[] = {
      {repeated("\xC3\xA9\xA9", 80) + "Z", true},
      {"\xC3\xA9\xA9", false},
      {"\xC3\xA9Z", true},
      {"\xC3Z\xA9", false},
      {repeated("\xC3\xA9\xA9", 80), false},
      {"\xC3\xA9\xA9z", true},
      {repeated("x", 255), false},
      {"\xC3\xA9\xA9\xA9Z", true},
  };
  for (const auto& n : names) {
    EXPECT_EQ(pattern.matches(n.name), n.matches) << n.name.size() << " bytes";
  }
}

// What a wild card steps over, byte by byte: the letters that fold, the
// bytes beside them that do not, and stray bytes that begin no character.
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
