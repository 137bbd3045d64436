#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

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
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
