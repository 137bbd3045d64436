#include "prompt/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "run/display_text.h"
#include "support/fake_system.h"
#include "support/locale_scope.h"
#include "support/screen_model.h"
#include "support/screen_texts.h"

namespace qz {

namespace {

constexpr int fieldRow = 7;
constexpr int fieldColumn = 18;

// A line typed into the field at (18, 7) of a screen `width` columns wide,
// every echo shown on the screen model.
struct Typed {
  std::string line;
  ScreenModel screen;
  bool ended = false;
};

Typed typeKeys(const std::string& keys, const std::string& recall = "", int width = 80,
               bool latin1 = false) {
  Typed typed{"", ScreenModel(width), false};
  typed.screen.latin1 = latin1;
  typed.screen.write("\x1B[7;18H");
  LineEditor editor = startLine(fieldColumn, width, recall);
  for (const char key : keys) {
    if (key == FakeSystem::noKey) {  // the short wait passes with no key
      EXPECT_TRUE(waitsForMore(editor)) << "a short wait where none is needed";
      typed.screen.write(feedTimeout(editor));
    } else {
      typed.screen.write(feedKey(editor, static_cast<std::uint8_t>(key)));
    }
  }
  typed.line = typedLine(editor);
  typed.ended = editor.ended;
  return typed;
}

std::string field(const Typed& typed, int row = fieldRow) {
  const std::string text = typed.screen.line(row);
  return text.size() > fieldColumn - 1 ? text.substr(fieldColumn - 1) : "";
}

struct EditCase {
  const char* what;
  std::string recall;
  std::string keys;
  std::string line;
  std::string shown{};  // the field on the screen, when not the line itself
  int cells = -1;       // cells the field takes, when not one per byte of `shown`
};

void expectEdits(const EditCase& c, bool latin1 = false) {
  const Typed typed = typeKeys(c.keys, c.recall, 80, latin1);
  const std::string shown = c.shown.empty() ? c.line : c.shown;
  const int cells = c.cells < 0 ? static_cast<int>(shown.size()) : c.cells;
  EXPECT_EQ(typed.line, c.line) << c.what;
  EXPECT_FALSE(typed.ended) << c.what;
  EXPECT_EQ(typed.screen.row, fieldRow) << c.what;
  EXPECT_EQ(typed.screen.column, fieldColumn + cells) << c.what;
  EXPECT_EQ(field(typed), shown) << c.what;
}

TEST(LineEditor, EditingKeys) {
  USE_LOCALE(utf8Locale);
  const EditCase cases[] = {
      {"plain text", "", "A.DOC", "A.DOC"},
      {"Backspace as DEL", "", "AB" + keys::backspace, "A"},
      {"Backspace as BS", "", "AB" + keys::backspaceAsBS, "A"},
      {"Ctrl-S", "", "AB" + keys::ctrlS, "A"},
      {"Backspace on an empty line", "", keys::backspace + keys::backspace + "A", "A"},
      {"Ctrl-A", "", "ABC" + keys::ctrlA + "D", "D"},
      {"a lone Esc", "", "ABC" + keys::escape + FakeSystem::noKey + "D", "D"},
      {"arrow keys skipped", "", "AB" + keys::left + keys::up + "C", "ABC"},
      {"Home, Delete and F5 skipped", "", "A" + keys::home + keys::deleteKey + keys::f5 + "B",
       "AB"},
      {"keypad keys skipped", "", "A" + keys::keypadHome + keys::keypadF1 + "B", "AB"},
      // Esc followed at once by a key that starts no sequence is the Esc
      // key, then that key, as Alt with a key sends it too.
      {"Esc then keys", "", "HELLO" + keys::escape + "xyz", "xyz"},
      {"Esc then a digit", "", "AB" + keys::escape + "1", "1"},
      {"Esc then Backspace", "", "AB" + keys::escape + keys::backspace + "C", "C"},
      {"Esc then Ctrl-F brings the line back", "NAME", "AB" + keys::escape + keys::ctrlF, "NAME"},
      {"Esc Esc with an arrow", "", "A" + keys::escape + keys::left + "B", "B"},
      {"Esc Esc then a key", "", "A" + keys::escape + keys::escape + "B", "B"},
      {"control keys ignored", "",
       "A" + keys::tab + "B" + keys::ctrlZ + keys::ctrlB + keys::ctrlE + "C", "ABC"},
      {"Ctrl-D brings back one character", "NODIR/A.DOC", keys::ctrlD + keys::ctrlD, "NO"},
      {"Ctrl-F brings back the rest", "NODIR/A.DOC", keys::ctrlD + keys::ctrlF, "NODIR/A.DOC"},
      {"recall from the current position", "NODIR/A.DOC", "XY" + keys::ctrlF, "XYDIR/A.DOC"},
      {"nothing beyond the line before", "AB",
       keys::ctrlD + keys::ctrlD + keys::ctrlD + keys::ctrlF, "AB"},
      {"nothing to recall", "", keys::ctrlD + keys::ctrlF, ""},
      {"UTF-8 typed", "", "Brief-M\xC3\xBCller", "Brief-M\xC3\xBCller", "", 12},
      {"Backspace takes a whole character", "", "M\xC3\xBC" + keys::backspace, "M"},
      {"a four-byte character", "", "\xF0\x9F\x93\x84" + keys::backspace + "A", "A"},
      {"Ctrl-D brings back a whole character",
       "M\xC3\xBC"
       "d",
       keys::ctrlD + keys::ctrlD, "M\xC3\xBC", "", 2},
      {"a byte that starts no character", "",
       "\xFF"
       "A",
       "\xFF"
       "A",
       "?A"},
      {"a character cut short by a key", "",
       "\xC3"
       "A",
       "\xC3"
       "A",
       "?A"},
      {"a character cut short by the wait", "", std::string("\xE9") + FakeSystem::noKey + "A",
       "\xE9"
       "A",
       "?A"},
      {"a cut character and a stray byte", "", std::string("\xC3") + FakeSystem::noKey + "\xA9",
       "\xC3\xA9", "??"},
      // Wide characters take two cells, and Backspace blanks both.
      {"wide characters", "", "Brief-\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "Brief-\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "", 12},
      {"Backspace over a wide character", "",
       "Brief-\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" + keys::backspace,
       "Brief-\xE6\x97\xA5\xE6\x9C\xAC", "", 10},
      {"Ctrl-A over wide characters", "", "\xE6\x97\xA5\xE6\x9C\xAC" + keys::ctrlA + "A", "A"},
      {"an emoji", "",
       "A\xF0\x9F\x98\x80"
       "B",
       "A\xF0\x9F\x98\x80"
       "B",
       "", 4},
      {"Ctrl-D and Ctrl-F bring back wide characters", "\xE6\x97\xA5\xE6\x9C\xAC.DOC",
       keys::ctrlD + keys::ctrlF, "\xE6\x97\xA5\xE6\x9C\xAC.DOC", "", 8},
      // A combining mark goes with the character before it: no cell of its
      // own, and Backspace removes the two together.
      {"a combining mark", "",
       "Caf"
       "e\xCC\x81",
       "Cafe\xCC\x81", "", 4},
      {"Backspace takes the mark with its letter", "", "Cafe\xCC\x81" + keys::backspace, "Caf"},
      {"Ctrl-D brings back a letter with its mark", "e\xCC\x81x", keys::ctrlD, "e\xCC\x81", "", 1},
      {"a mark with nothing to sit on shows as ?", "",
       "\xCC\x81"
       "A",
       "\xCC\x81"
       "A",
       "?A"},
      // C0 and C1 controls show as "?", typed or recalled.
      {"a C1 control typed as UTF-8", "",
       "A\xC2\x9B"
       "B",
       "A\xC2\x9B"
       "B",
       "A?B"},
      {"a stray C1 byte", "",
       "A\x9B"
       "B",
       "A\x9B"
       "B",
       "A?B"},
      {"Esc then a character", "",
       "A" + keys::escape +
           "\xC3\xBC"
           "B",
       "\xC3\xBC"
       "B",
       "", 2},
  };
  for (const EditCase& c : cases) expectEdits(c);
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
  USE_LOCALE(utf8Locale);
  const Typed full = typeKeys(std::string(130, 'a'));
  EXPECT_EQ(full.line, std::string(126, 'a'));
  EXPECT_EQ(full.screen.line(fieldRow), std::string(17, ' ') + std::string(63, 'a'));
  EXPECT_EQ(full.screen.line(fieldRow + 1), std::string(63, 'a'));
  EXPECT_EQ(full.screen.line(fieldRow + 2), "");

  // A two-byte character does not fit into the last byte.
  EXPECT_EQ(typeKeys(std::string(125, 'a') + "\xC3\xBC"
                                             "b")
                .line,
            std::string(125, 'a') + "b");
}

TEST(LineEditor, BackspaceGoesBackOverTheWrap) {
  // 63 characters fill the row to column 80; the 64th wraps to the next row.
  const Typed back = typeKeys(std::string(64, 'a') + keys::backspace + keys::backspace + "b");
  EXPECT_EQ(back.line, std::string(62, 'a') + "b");
  EXPECT_EQ(back.screen.line(fieldRow), std::string(17, ' ') + std::string(62, 'a') + "b");
  EXPECT_EQ(back.screen.line(fieldRow + 1), "");

  // Removing the character in column 80 before anything wrapped.
  const Typed atEdge = typeKeys(std::string(63, 'a') + keys::backspace);
  EXPECT_EQ(atEdge.screen.line(fieldRow), std::string(17, ' ') + std::string(62, 'a'));
  EXPECT_EQ(atEdge.screen.row, fieldRow);
  EXPECT_EQ(atEdge.screen.column, 80);

  const Typed cleared = typeKeys(std::string(100, 'a') + keys::ctrlA);
  EXPECT_EQ(cleared.line, "");
  EXPECT_EQ(cleared.screen.line(fieldRow), "");
  EXPECT_EQ(cleared.screen.line(fieldRow + 1), "");
  EXPECT_EQ(cleared.screen.row, fieldRow);
  EXPECT_EQ(cleared.screen.column, fieldColumn);
}

TEST(LineEditor, ShortWaitOnlyWhereTheNextKeyDecides) {
  USE_LOCALE(utf8Locale);
  LineEditor editor = startLine(fieldColumn, 80, "");
  EXPECT_FALSE(waitsForMore(editor));
  feedKey(editor, 0x1B);
  EXPECT_TRUE(waitsForMore(editor));  // the Esc key, or the start of a sequence
  feedKey(editor, '[');
  EXPECT_FALSE(waitsForMore(editor));  // a sequence: its bytes come without a pause
  feedKey(editor, 'D');
  feedKey(editor, 0xC3);
  EXPECT_TRUE(waitsForMore(editor));
  feedKey(editor, 0xBC);
  EXPECT_FALSE(waitsForMore(editor));
  EXPECT_EQ(typedLine(editor), "\xC3\xBC");
}

// A wide character with one column left on the row goes to the next row,
// as terminals place it; removing it puts the cursor back behind the
// character before, in that last column, where the next one may go.
TEST(LineEditor, WideCharactersAtTheEndOfTheRow) {
  USE_LOCALE(utf8Locale);
  const std::string nichi = "\xE6\x97\xA5";  // wide
  const std::string hon = "\xE6\x9C\xAC";    // wide
  // From column 18 of 40: 20 letters reach column 37, the first wide
  // character takes 38 and 39, the second does not fit into 40.
  const std::string letters(20, 'x');
  const Typed wrapped = typeKeys(letters + nichi + hon, "", 40);
  EXPECT_EQ(field(wrapped), letters + nichi);
  EXPECT_EQ(wrapped.screen.cell(fieldRow, 40), " ");
  EXPECT_EQ(wrapped.screen.line(fieldRow + 1), hon);
  EXPECT_EQ(wrapped.screen.row, fieldRow + 1);
  EXPECT_EQ(wrapped.screen.column, 3);

  const Typed back = typeKeys(letters + nichi + hon + keys::backspace, "", 40);
  EXPECT_EQ(back.line, letters + nichi);
  EXPECT_EQ(back.screen.line(fieldRow + 1), "");
  EXPECT_EQ(back.screen.row, fieldRow);
  EXPECT_EQ(back.screen.column, 40);
  // The next narrow character takes that last column, as it would have
  // without the removed one.
  const Typed refilled = typeKeys(letters + nichi + hon + keys::backspace + "y", "", 40);
  EXPECT_EQ(field(refilled), letters + nichi + "y");
  EXPECT_EQ(refilled.screen.line(fieldRow + 1), "");

  const Typed cleared = typeKeys(letters + nichi + hon + keys::ctrlA, "", 40);
  EXPECT_EQ(cleared.screen.line(fieldRow), "");
  EXPECT_EQ(cleared.screen.line(fieldRow + 1), "");
  EXPECT_EQ(cleared.screen.row, fieldRow);
  EXPECT_EQ(cleared.screen.column, fieldColumn);

  // A mark typed after the character behind a full row was removed goes
  // onto the character in the last column, not onto the next row.
  const Typed marked = typeKeys(std::string(22, 'x') + "ab" + keys::backspace + "\xCC\x81", "", 40);
  EXPECT_EQ(marked.line, std::string(22, 'x') + "a\xCC\x81");
  EXPECT_EQ(field(marked), std::string(22, 'x') + "a\xCC\x81");
  EXPECT_EQ(marked.screen.line(fieldRow + 1), "");

  // A wide character that fills the row to its last column, then another.
  const Typed full =
      typeKeys(std::string(21, 'x') + nichi + hon + keys::backspace + keys::backspace, "", 40);
  EXPECT_EQ(field(full), std::string(21, 'x'));
  EXPECT_EQ(full.screen.line(fieldRow + 1), "");
  EXPECT_EQ(full.screen.column, 39);
}

// The same keys in other encodings: ISO-8859-1 has a character for every
// byte from 0xA0, C1 controls at 0x80-0x9F; the C locale has no character
// above 127, so such bytes show as "?" (as GNU ls shows them there).
TEST(LineEditor, FollowsTheEncodingOfTheLocale) {
  const struct {
    const char* locale = nullptr;
    EditCase edit;
  } cases[] = {
      {latin1Locale, {"Latin-1 typed", "", "M\xFCller", "M\xFCller"}},
      {latin1Locale, {"Backspace takes one byte", "", "M\xFC" + keys::backspace, "M"}},
      {latin1Locale,
       {"UTF-8 bytes are two characters here", "", "\xC3\xBC" + keys::backspace, "\xC3"}},
      {latin1Locale,
       {"no short wait for the rest of a character", "",
        "\xC3"
        "A",
        "\xC3"
        "A"}},
      {latin1Locale,
       {"a C1 control", "",
        "A\x9B"
        "B",
        "A\x9B"
        "B",
        "A?B"}},
      {latin1Locale,
       {"Ctrl-D brings back one byte", "\xE9t\xE9", keys::ctrlD + keys::ctrlD, "\xE9t"}},
      {"C", {"every upper byte shows as ?", "", "M\xC3\xBCller", "M\xC3\xBCller", "M??ller"}},
      {"C", {"Backspace takes one byte", "", "M\xC3\xBC" + keys::backspace, "M\xC3", "M?"}},
  };
  std::string missing;  // a locale whose rows could not run
  for (const auto& c : cases) {
    const LocaleScope locale(c.locale);
    if (!locale.available()) {
      missing = locale.missing();
      continue;
    }
    expectEdits(c.edit, std::string(c.locale) == latin1Locale);
  }
  if (!missing.empty()) GTEST_SKIP() << missing << "; the other rows ran";
}

// On a terminal without cursor control (width 0) the edit is written with
// Backspace and blanks alone, whatever it removes.
TEST(LineEditor, WithoutCursorControlOnlyBackspacesAndBlanks) {
  USE_LOCALE(utf8Locale);
  const struct {
    const char* what;
    std::string keys;
    std::string screen;
  } cases[] = {
      {"Backspace", "AB" + keys::backspace, "AB\b \b"},
      {"a wide character", "A\xE6\x97\xA5" + keys::backspace, "A\xE6\x97\xA5\b\b  \b\b"},
      {"a letter with its mark", "e\xCC\x81" + keys::backspace, "e\xCC\x81\b \b"},
      {"Ctrl-A", "AB" + keys::ctrlA, "AB\b \b\b \b"},
      {"a long line does not wrap", std::string(100, 'a') + keys::backspace,
       std::string(100, 'a') + "\b \b"},
      {"Enter", "A\r", "A\r\n"},
  };
  for (const auto& c : cases) {
    LineEditor editor = startLine(fieldColumn, 0, "");
    std::string screen;
    for (const char key : c.keys) screen += feedKey(editor, static_cast<std::uint8_t>(key));
    EXPECT_EQ(screen, c.screen) << c.what;
  }
}

// The line drawn again for a new width: every character is placed where
// its echo, written whole, puts it, the cursor behind the last one, and
// Backspace then erases exactly the cells the last character takes.
TEST(LineEditor, AResizePlacesTheEchoAnew) {
  USE_LOCALE(utf8Locale);
  const struct {
    const char* what;
    std::string keys;  // typed on 80 columns, or without cursor control
    int startColumn;   // the field's start after the resize
    int width;
    std::string placed;  // the echo, drawn again
    int row;
    int column;
    bool wrapPending;
    std::string backspace;  // what the next Backspace writes
    int widthBefore = 80;
  } cases[] = {
      {"narrower: the line wraps at the new width", std::string(30, 'a'), 18, 40,
       std::string(30, 'a'), 1, 8, false, "\b \b"},
      {"a single character on the new row", std::string(24, 'a'), 18, 40, std::string(24, 'a'), 1,
       2, false, "\b \b"},
      {"wider: the wrapped line joins on one row", std::string(70, 'a'), 18, 100,
       std::string(70, 'a'), 0, 88, false, "\b \b"},
      {"a wide character that finds one column left goes down",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 18, 20, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 1, 5,
       false, "\b\b  \b\b"},
      {"the last column filled: the wrap waits", "abc", 18, 20, "abc", 0, 20, true,
       "\r\x1B[19C \r\x1B[19C"},
      {"a letter with its mark moves whole", "Cafe\xCC\x81", 18, 20, "Cafe\xCC\x81", 1, 2, false,
       "\b \b"},
      {"the field's start moved with the prompt text", "ab", 8, 10, "ab", 0, 10, false, "\b \b"},
      {"an empty line", "", 18, 40, "", 0, 18, false, ""},
      {"no cursor control: nothing moves", "ab", 18, 40, "ab", 0, 20, false, "\b \b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineEditor editor = startLine(fieldColumn, c.widthBefore, "");
    for (const char key : c.keys) feedKey(editor, static_cast<std::uint8_t>(key));
    EXPECT_EQ(layOut(editor, c.startColumn, c.width), c.placed);
    EXPECT_EQ(editor.row, c.row);
    EXPECT_EQ(editor.column, c.column);
    EXPECT_EQ(editor.wrapPending, c.wrapPending);
    EXPECT_EQ(typedLine(editor), c.keys);
    EXPECT_EQ(feedKey(editor, 0x7F), c.backspace);
  }
}

// The control keys that the file-name prompt does not edit with change
// nothing: not the line, not the screen, and they do not end it.
TEST(IgnoredKeys, EveryOtherControlKeyLeavesTheLineAsItWas) {
  // The control keys that edit: Ctrl-A, Ctrl-D, Ctrl-F, Backspace (as BS), Enter
  // (LF and CR), Ctrl-S and Esc.
  const std::string editingKeys = keys::ctrlA + keys::ctrlD + keys::ctrlF + keys::backspaceAsBS +
                                  keys::enterAsLF + keys::enter + keys::ctrlS + keys::escape;
  for (int key = 0x00; key < 0x20; ++key) {
    if (editingKeys.find(static_cast<char>(key)) != std::string::npos) continue;
    SCOPED_TRACE(key);
    LineEditor editor = startLine(18, 80, "RECALLED");
    feedKey(editor, 'A');
    feedKey(editor, 'B');
    EXPECT_EQ(feedKey(editor, static_cast<std::uint8_t>(key)), "");
    EXPECT_FALSE(waitsForMore(editor));
    EXPECT_FALSE(editor.ended);
    EXPECT_EQ(typedLine(editor), "AB");
    EXPECT_EQ(feedKey(editor, 'C'), "C");  // and the next key goes on behind it
  }
}

}  // namespace

}  // namespace qz
