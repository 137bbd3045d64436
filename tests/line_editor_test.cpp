/*
 * Drives the line editor key by key and checks both the line it gives back and what its echoes
 * leave on a screen model. typeKeys starts an editor, writes each echo to the model in order and
 * gathers the result in a Typed; field reads the text seen there, and shownAs works out the text
 * expected. The last two tests use no screen: one asks after chosen keys whether a short wait is
 * due, the other calls the character functions directly.
 */
#include "ventura/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_model.h"

namespace {

constexpr char pause = '\x1F';  // in a key string: the short wait passes with no key
constexpr int fieldRow = 7;
constexpr int fieldColumn = 18;

// A line typed into the field at (18, 7) of an 80-column screen, every echo
// shown on the screen model.
struct Typed {
  std::string line;
  ScreenModel screen;
  bool ended = false;
};

Typed typeKeys(const std::string& keys, const std::string& recall = "") {
  Typed typed;
  // The cursor must stand in the field before the first echo. The numbers are fieldRow and
  // fieldColumn written out, so a change of either constant has to be made here too.
  typed.screen.write("\x1B[7;18H");
  LineEditor editor = startLine(fieldColumn, ScreenModel::columns, recall);
  for (const char key : keys) {
    if (key == pause) {
      // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
      // function returns a Typed.
      EXPECT_TRUE(waitsForMore(editor)) << "a short wait where none is needed";
      typed.screen.write(feedTimeout(editor));
    } else {
      typed.screen.write(feedKey(editor, static_cast<std::uint8_t>(key)));
    }
  }
  typed.line = finishLine(editor);
  typed.ended = editor.ended;
  return typed;
}

// Columns count from 1, so column 18 is index 17 of the row. A row that ends before the field
// gives an empty string, where substr beyond the end would throw.
std::string field(const Typed& typed) {
  const std::string row = typed.screen.line(fieldRow);
  return row.size() > fieldColumn - 1 ? row.substr(fieldColumn - 1) : "";
}

// What the field shows for `line`: a byte that is no character of its own
// is echoed as "?", never sent to the terminal to be joined with others.
std::string shownAs(const std::string& line) {
  std::string shown;
  for (const std::string& character : splitCharacters(line)) {
    // Without the cast a signed char would never reach 0x80, and no byte would count as stray. The
    // two bytes C3 BC come as one piece of size 2 and stay as they are; a lone FF becomes "?".
    const bool stray = character.size() == 1 && static_cast<unsigned char>(character[0]) >= 0x80;
    shown += stray ? "?" : character;
  }
  return shown;
}

// Some key strings are split after a hex escape, as in "\x7F" "A": the escape takes in every hex
// digit that follows, and the letters A to F are such digits.
TEST(LineEditor, EditingKeys) {
  const struct {
    const char* what;
    std::string recall;
    std::string keys;
    std::string line;
    // Needed where the joined line hides how it was typed: C3 and A9 parted by a pause are echoed
    // as two "?", though together they read as one character.
    std::string shown = "";  // the field on the screen, when not shownAs(line)
  } cases[] = {
      {"plain text", "", "A.DOC", "A.DOC"},
      {"Backspace as DEL", "", "AB\x7F", "A"},
      {"Backspace as BS", "", "AB\b", "A"},
      {"Ctrl-S", "", "AB\x13", "A"},
      {"Backspace on an empty line", "", "\x7F\x7F" "A", "A"},
      {"Ctrl-A", "", "ABC\x01" "D", "D"},
      {"a lone Esc", "", std::string("ABC\x1B") + pause + "D", "D"},
      {"arrow keys skipped", "", "AB\x1B[D\x1B[AC", "ABC"},
      {"Home, Delete and F5 skipped", "", "A\x1B[H\x1B[3~\x1B[15~" "B", "AB"},
      {"keypad keys skipped", "", "A\x1BOH\x1BOP" "B", "AB"},
      {"Alt with a key skipped", "", "A\x1Bx" "B", "AB"},
      {"Esc Esc with an arrow", "", "A\x1B\x1B[D" "B", "AB"},
      {"control keys ignored", "", "A\tB\x1A\x02\x05" "C", "ABC"},
      {"Ctrl-D brings back one character", "NODIR/A.DOC", "\x04\x04", "NO"},
      {"Ctrl-F brings back the rest", "NODIR/A.DOC", "\x04\x06", "NODIR/A.DOC"},
      {"recall from the current position", "NODIR/A.DOC", "XY\x06", "XYDIR/A.DOC"},
      {"nothing beyond the line before", "AB", "\x04\x04\x04\x06", "AB"},
      {"nothing to recall", "", "\x04\x06", ""},
      {"UTF-8 typed", "", "Brief-M\xC3\xBCller", "Brief-M\xC3\xBCller"},
      {"Backspace takes a whole character", "", "M\xC3\xBC\x7F", "M"},
      {"a four-byte character", "", "\xF0\x9F\x93\x84\x7F" "A", "A"},
      {"Ctrl-D brings back a whole character", "M\xC3\xBC" "d", "\x04\x04", "M\xC3\xBC"},
      {"a byte that starts no character", "", "\xFF" "A", "\xFF" "A"},
      {"a character cut short by a key", "", "\xC3" "A", "\xC3" "A"},
      {"a character cut short by the wait", "", std::string("\xE9") + pause + "A", "\xE9" "A"},
      {"a cut character and a stray byte", "", std::string("\xC3") + pause + "\xA9", "\xC3\xA9", "??"},
  };
  for (const auto& c : cases) {
    const Typed typed = typeKeys(c.keys, c.recall);
    EXPECT_EQ(typed.line, c.line) << c.what;
    EXPECT_FALSE(typed.ended) << c.what;
    EXPECT_EQ(typed.screen.row, fieldRow) << c.what;
    const std::string shown = c.shown.empty() ? shownAs(c.line) : c.shown;
    // The cursor counts characters, not bytes: M and a two-byte character leave it at column 20,
    // not 21.
    EXPECT_EQ(typed.screen.column, fieldColumn + static_cast<int>(splitCharacters(shown).size()))
        << c.what;
    EXPECT_EQ(field(typed), shown) << c.what;
  }
}

TEST(LineEditor, EnterEndsTheLineOnTheNextRow) {
  for (const char* enter : {"\r", "\n"}) {
    const Typed typed = typeKeys(std::string("A.DOC") + enter);
    EXPECT_TRUE(typed.ended);
    EXPECT_EQ(typed.line, "A.DOC");
    EXPECT_EQ(typed.screen.row, fieldRow + 1);
    EXPECT_EQ(typed.screen.column, 1);
  }
}

TEST(LineEditor, HoldsAtMost126BytesAndWrapsOnTheScreen) {
  const Typed full = typeKeys(std::string(130, 'a'));
  EXPECT_EQ(full.line, std::string(126, 'a'));
  // Columns 18 to 80 hold 63 characters, so 126 fill the rest of row 7 and 63 columns of row 8.
  // Wrapped text starts in column 1, not under the field.
  EXPECT_EQ(full.screen.line(fieldRow), std::string(17, ' ') + std::string(63, 'a'));
  EXPECT_EQ(full.screen.line(fieldRow + 1), std::string(63, 'a'));
  EXPECT_EQ(full.screen.line(fieldRow + 2), "");

  // A two-byte character does not fit into the last byte.
  EXPECT_EQ(typeKeys(std::string(125, 'a') + "\xC3\xBC" "b").line, std::string(125, 'a') + "b");
}

TEST(LineEditor, BackspaceGoesBackOverTheWrap) {
  // 63 characters fill the row to column 80; the 64th wraps to the next row.
  const Typed back = typeKeys(std::string(64, 'a') + "\x7F\x7F" "b");
  // The first Backspace takes the 64th character from row 8, the second the 63rd from column 80,
  // and "b" lands in that column.
  EXPECT_EQ(back.line, std::string(62, 'a') + "b");
  EXPECT_EQ(back.screen.line(fieldRow), std::string(17, ' ') + std::string(62, 'a') + "b");
  EXPECT_EQ(back.screen.line(fieldRow + 1), "");

  // Removing the character in column 80 before anything wrapped.
  const Typed atEdge = typeKeys(std::string(63, 'a') + "\x7F");
  EXPECT_EQ(atEdge.screen.line(fieldRow), std::string(17, ' ') + std::string(62, 'a'));
  EXPECT_EQ(atEdge.screen.row, fieldRow);
  // The 62 characters left end in column 79, so column 80 is the next free one.
  EXPECT_EQ(atEdge.screen.column, 80);

  const Typed cleared = typeKeys(std::string(100, 'a') + "\x01");
  EXPECT_EQ(cleared.line, "");
  EXPECT_EQ(cleared.screen.line(fieldRow), "");
  EXPECT_EQ(cleared.screen.line(fieldRow + 1), "");
  EXPECT_EQ(cleared.screen.row, fieldRow);
  EXPECT_EQ(cleared.screen.column, fieldColumn);
}

TEST(LineEditor, ShortWaitOnlyWhereTheNextKeyDecides) {
  LineEditor editor = startLine(fieldColumn, ScreenModel::columns, "");
  EXPECT_FALSE(waitsForMore(editor));
  feedKey(editor, 0x1B);
  EXPECT_TRUE(waitsForMore(editor));  // the Esc key, or the start of a sequence
  feedKey(editor, '[');
  EXPECT_FALSE(waitsForMore(editor));  // a sequence: its bytes come without a pause
  // Ends the arrow sequence, so that C3 starts a character of its own.
  feedKey(editor, 'D');
  feedKey(editor, 0xC3);
  EXPECT_TRUE(waitsForMore(editor));
  feedKey(editor, 0xBC);
  EXPECT_FALSE(waitsForMore(editor));
  EXPECT_EQ(finishLine(editor), "\xC3\xBC");
}

TEST(LineEditor, SplitsAndCutsWholeCharacters) {
  const std::vector<std::string> characters = splitCharacters("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x93\x84\xC3z\xED\xA0\x80");
  const std::vector<std::string> expected = {"a", "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x93\x84", "\xC3", "z",
                                             "\xED", "\xA0", "\x80"};  // a surrogate is no character
  EXPECT_EQ(characters, expected);
  // The limit counts bytes: "Brief-M" takes 7 and the last character 2 more, so a limit of 8 would
  // cut it in half and it is left out whole.
  EXPECT_EQ(wholeCharacters("Brief-M\xC3\xBC", 8), "Brief-M");
  EXPECT_EQ(wholeCharacters("Brief-M\xC3\xBC", 9), "Brief-M\xC3\xBC");
  EXPECT_EQ(wholeCharacters("abc", 0), "");
}

}  // namespace
