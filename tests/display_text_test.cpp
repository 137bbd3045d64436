#include "run/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_scope.h"
#include "run/run_messages.h"

namespace {

struct TextCase {
  const char* locale;
  std::string text;
  std::vector<std::string> characters;
  std::string shown;
  std::vector<int> cells;  // of each character
};

// What a text is divided into, what the screen shows for it and the cells
// that takes, in each encoding.
TEST(DisplayText, CharactersShownAndCells) {
  const std::string nichi = "\xE6\x97\xA5";
  const TextCase cases[] = {
      // Printable ASCII, space to tilde, is itself in every encoding.
      {utf8Locale, " A~", {" ", "A", "~"}, " A~", {1, 1, 1}},
      {"C", " A~", {" ", "A", "~"}, " A~", {1, 1, 1}},
      {utf8Locale,
       "M\xC3\xBC"
       "l",
       {"M", "\xC3\xBC", "l"},
       "M\xC3\xBC"
       "l",
       {1, 1, 1}},
      {utf8Locale,
       "\xE2\x82\xAC"
       "u",
       {"\xE2\x82\xAC", "u"},
       "\xE2\x82\xAC"
       "u",
       {1, 1}},
      {utf8Locale, nichi + "a", {nichi, "a"}, nichi + "a", {2, 1}},
      {utf8Locale, "\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}, "\xF0\x9F\x98\x80", {2}},
      // Combining marks join the one before.
      {utf8Locale, "e\xCC\x81\xCC\xA3x", {"e\xCC\x81\xCC\xA3", "x"}, "e\xCC\x81\xCC\xA3x", {1, 1}},
      // Format characters, zero-width but steering the screen, are "?" of
      // their own: a zero-width space, joiner, non-joiner and word joiner,
      // the left-to-right mark, the bidirectional override, embedding and
      // isolate, the byte-order mark, the soft hyphen, a tag character.
      {utf8Locale,
       "a\xE2\x80\x8B"
       "b",
       {"a", "\xE2\x80\x8B", "b"},
       "a?b",
       {1, 1, 1}},
      {utf8Locale,
       "a\xE2\x80\x8D\xE2\x80\x8C\xE2\x81\xA0\xE2\x80\x8E",
       {"a", "\xE2\x80\x8D", "\xE2\x80\x8C", "\xE2\x81\xA0", "\xE2\x80\x8E"},
       "a????",
       {1, 1, 1, 1, 1}},
      {utf8Locale,
       "\xE2\x80\xAE"
       "COD.exe",
       {"\xE2\x80\xAE", "C", "O", "D", ".", "e", "x", "e"},
       "?COD.exe",
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {utf8Locale,
       "\xE2\x80\xAA\xE2\x81\xA6\xEF\xBB\xBF\xC2\xAD\xF3\xA0\x80\x81",
       {"\xE2\x80\xAA", "\xE2\x81\xA6", "\xEF\xBB\xBF", "\xC2\xAD", "\xF3\xA0\x80\x81"},
       "?????",
       {1, 1, 1, 1, 1}},
      // Marks around them: a mark behind one sits on its "?"; the character
      // after one is a character of its own.
      {utf8Locale,
       "\xE2\x80\x8F\xCC\x81"
       "a",
       {"\xE2\x80\x8F\xCC\x81", "a"},
       "?\xCC\x81"
       "a",
       {1, 1}},
      {latin1Locale,
       "a\xAD"
       "b",
       {"a", "\xAD", "b"},
       "a?b",
       {1, 1, 1}},
      {utf8Locale,
       "\xCC\x81\xCC\xA3"
       "a",
       {"\xCC\x81\xCC\xA3", "a"},
       "?\xCC\xA3"
       "a",
       {1, 1}},
      // C0, DEL and C1 controls, in both their forms, show as "?".
      {utf8Locale,
       "V\x9B"
       "2J",
       {"V", "\x9B", "2", "J"},
       "V?2J",
       {1, 1, 1, 1}},
      {utf8Locale,
       "V\xC2\x9B"
       "2",
       {"V", "\xC2\x9B", "2"},
       "V?2",
       {1, 1, 1}},
      {utf8Locale, "\x1B\x07\x7F\x85", {"\x1B", "\x07", "\x7F", "\x85"}, "????", {1, 1, 1, 1}},
      // Bytes that make no character: each is its own, shown as "?".
      {utf8Locale,
       "\xC3"
       "a\xFF",
       {"\xC3", "a", "\xFF"},
       "?a?",
       {1, 1, 1}},
      {utf8Locale, "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}, "???", {1, 1, 1}},  // a surrogate
      {utf8Locale, "\xC0\xAF", {"\xC0", "\xAF"}, "??", {1, 1}},                  // overlong
      {latin1Locale,
       "M\xFCller",
       {"M", "\xFC", "l", "l", "e", "r"},
       "M\xFCller",
       {1, 1, 1, 1, 1, 1}},
      {latin1Locale, "\xC3\xBC\xA0", {"\xC3", "\xBC", "\xA0"}, "\xC3\xBC\xA0", {1, 1, 1}},
      {latin1Locale,
       "V\x9B"
       "2",
       {"V", "\x9B", "2"},
       "V?2",
       {1, 1, 1}},
      {"C", "M\xC3\xBCl", {"M", "\xC3", "\xBC", "l"}, "M??l", {1, 1, 1, 1}},
      {"C", "A.DOC\x01", {"A", ".", "D", "O", "C", "\x01"}, "A.DOC?", {1, 1, 1, 1, 1, 1}},
      {"POSIX", "\xFC", {"\xFC"}, "?", {1}},
  };
  std::string missing;  // a locale whose rows could not run
  for (const TextCase& c : cases) {
    const LocaleScope locale(c.locale);
    if (!locale.available()) {
      missing = locale.missing();
      continue;
    }
    EXPECT_EQ(splitCharacters(c.text), c.characters) << c.locale << " " << c.text;
    EXPECT_EQ(shownText(c.text), c.shown) << c.locale << " " << c.text;
    EXPECT_EQ(printableName(c.text), c.shown) << c.locale << " " << c.text;
    std::vector<int> cells;
    for (const std::string& character : c.characters) cells.push_back(cellsOf(character));
    EXPECT_EQ(cells, c.cells) << c.locale << " " << c.text;
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

TEST(DisplayText, CutsKeepWholeCharacters) {
  USE_LOCALE(utf8Locale);
  EXPECT_EQ(wholeCharacters("Brief-M\xC3\xBC", 8), "Brief-M");
  EXPECT_EQ(wholeCharacters("Brief-M\xC3\xBC", 9), "Brief-M\xC3\xBC");
  EXPECT_EQ(wholeCharacters("Brief-e\xCC\x81", 8), "Brief-");  // the letter goes with its mark
  EXPECT_EQ(wholeCharacters("abc", 0), "");
}

// A key at a time: whether the bytes so far make a whole character yet.
TEST(DisplayText, StartOfACharacter) {
  const struct {
    const char* locale;
    std::string bytes;
    CharacterStart start;
    std::size_t length;
  } cases[] = {
      {utf8Locale, "a", CharacterStart::whole, 1},
      {utf8Locale, "\xE6\x97", CharacterStart::incomplete, 1},
      {utf8Locale, "\xE6\x97\xA5", CharacterStart::whole, 3},
      {utf8Locale,
       "\xE6"
       "a",
       CharacterStart::invalid, 1},
      {utf8Locale, "\xFF", CharacterStart::invalid, 1},
      {latin1Locale, "\xE6", CharacterStart::whole, 1},
      {"C", "\xE6", CharacterStart::invalid, 1},
  };
  std::string missing;
  for (const auto& c : cases) {
    const LocaleScope locale(c.locale);
    if (!locale.available()) {
      missing = locale.missing();
      continue;
    }
    std::size_t length = 0;
    EXPECT_EQ(decodeStart(c.bytes, length), c.start) << c.locale << " " << c.bytes;
    EXPECT_EQ(length, c.length) << c.locale << " " << c.bytes;
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

}  // namespace
