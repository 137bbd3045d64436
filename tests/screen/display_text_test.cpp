#include "run/display_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/locale_scope.h"

namespace qz {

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
    std::vector<int> cells;
    for (const std::string& character : c.characters) cells.push_back(cellsOf(character));
    EXPECT_EQ(cells, c.cells) << c.locale << " " << c.text;
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

// A code point in UTF-8.
std::string utf8(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

std::string hex(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

// The characters that take no cell but let one name pass for another,
// between letters, as they show; and their neighbours, which show as
// themselves (a Hangul letter, a vertical comma, a variation selector's
// base). A character at each end of a range of the table, and one past it.
TEST(DisplayText, InvisibleCharactersShowAsQuestionMarks) {
  USE_LOCALE(utf8Locale);
  const struct {
    char32_t code;
    bool invisible;
  } cases[] = {
      {0x034F, true},   // combining grapheme joiner
      {0x115F, true},   // Hangul choseong filler
      {0x1160, true},   // Hangul jungseong filler
      {0x115E, false},  // a Hangul letter
      {0x17B4, true},   // Khmer inherent vowels
      {0x17B5, true},
      {0x17B3, false},
      {0x180B, true},  // Mongolian free variation selectors, vowel separator
      {0x180E, true},
      {0x180F, true},
      {0x1810, false},  // Mongolian digit zero
      {0x2065, true},   // unassigned among the invisible operators
      {0x3164, true},   // Hangul filler
      {0x3165, false},
      {0xFE00, true},  // variation selectors
      {0xFE0F, true},
      {0xFE10, false},  // presentation form for a vertical comma
      {0xFFA0, true},   // halfwidth Hangul filler
      {0xFFA1, false},
      {0xFFF0, true},  // unassigned, then the interlinear annotation controls
      {0xFFFB, true},
      {0xFFFC, false},  // object replacement character
      {0xE0000, true},  // the tag characters and the variation selectors after them
      {0xE0100, true},
      {0xE01EF, true},
      {0xE0FFF, true},
      // Format characters.
      {0x00AD, true},
      {0x0600, true},
      {0x0605, true},
      {0x0606, false},
      {0x200B, true},
      {0x206F, true},
      {0x1D173, true},
      {0x1D17A, true},
      {0x1D17B, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(isInvisibleCharacter(c.code), c.invisible);
    const std::string character = utf8(c.code);
    if (c.invisible) {
      EXPECT_EQ(shownText("a" + character + "b"), "a?b");
      EXPECT_EQ(splitCharacters("a" + character + "b"),
                (std::vector<std::string>{"a", character, "b"}));
    } else {
      EXPECT_EQ(shownText("a" + character + "b"), "a" + character + "b");
    }
  }
  // Two names that differ only in a variation selector show apart.
  EXPECT_NE(shownText("\xE2\x9D\xA4.DOC"), shownText("\xE2\x9D\xA4\xEF\xB8\x8F.DOC"));
}

// The code points of the Unicode data that have `property` (the second
// field of a line: "00AD ; Cf # SOFT HYPHEN"), and the version that the
// file's first line names ("# DerivedCoreProperties-15.0.0.txt").
struct PropertyData {
  bool found = false;
  std::string version;
  std::vector<bool> has = std::vector<bool>(0x110000);
};
PropertyData readProperty(const std::string& path, const std::string& property) {
  PropertyData data;
  std::ifstream file(path);
  if (!file) return data;
  data.found = true;
  std::string line;
  std::getline(file, line);
  data.version = line.substr(line.find('-') + 1);
  data.version = data.version.substr(0, data.version.rfind(".txt"));
  while (std::getline(file, line)) {
    line = line.substr(0, line.find('#'));
    const std::size_t separator = line.find(';');
    if (separator == std::string::npos) continue;
    std::istringstream value(line.substr(separator + 1));
    std::string name;
    value >> name;
    if (name != property) continue;
    const std::string codes = line.substr(0, separator);
    const std::size_t dots = codes.find("..");
    const unsigned long first = std::stoul(codes.substr(0, dots), nullptr, 16);
    const unsigned long last =
        dots == std::string::npos ? first : std::stoul(codes.substr(dots + 2), nullptr, 16);
    for (unsigned long code = first; code <= last; ++code) data.has.at(code) = true;
  }
  return data;
}

// Every code point is invisible exactly when the Unicode data calls it a
// format character (general category Cf) or a default-ignorable code
// point; its text shows as "?" then, whatever the C library says of it.
// The data comes from the package unicode-data.
TEST(DisplayText, InvisibleCharactersAreThoseOfTheUnicodeData) {
  const std::string directory = "/usr/share/unicode/";
  const PropertyData ignorable =
      readProperty(directory + "DerivedCoreProperties.txt", "Default_Ignorable_Code_Point");
  const PropertyData format =
      readProperty(directory + "extracted/DerivedGeneralCategory.txt", "Cf");
  if (!ignorable.found || !format.found) {
    GTEST_SKIP() << "the Unicode data is missing (" << directory
                 << "DerivedCoreProperties.txt and extracted/DerivedGeneralCategory.txt, of the "
                    "package unicode-data): the table of invisible characters goes unchecked";
  }
  USE_LOCALE(utf8Locale);
  const auto invisibleInData = [&](char32_t code) {
    return code < 0x110000 && (ignorable.has[code] || format.has[code]);
  };
  std::string ranges;  // the data's, in the table's form, to show what differs
  int differences = 0;
  for (char32_t code = 0; code < 0x110000; ++code) {
    const bool invisible = invisibleInData(code);
    if (invisible && (code == 0 || !invisibleInData(code - 1))) ranges += " {" + hex(code) + ", ";
    if (invisible && !invisibleInData(code + 1)) ranges += hex(code) + "},";
    if (isInvisibleCharacter(code) != invisible && ++differences <= 10) {
      ADD_FAILURE() << hex(code) << (invisible ? " is" : " is not")
                    << " a format character or default-ignorable code point in Unicode "
                    << ignorable.version;
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (invisible && !surrogate) {
      EXPECT_EQ(shownText("a" + utf8(code)), "a?") << hex(code);
    }
  }
  EXPECT_EQ(differences, 0) << "the ranges of Unicode " << ignorable.version << " and "
                            << format.version << ":" << ranges;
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

}  // namespace qz
