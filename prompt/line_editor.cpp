#include "prompt/line_editor.h"

#include <algorithm>

#include "prompt/escape_sequences.h"
#include "run/display_text.h"

namespace qz {

namespace {

constexpr std::uint8_t ctrlA = 0x01;  // remove the whole line
constexpr std::uint8_t ctrlD = 0x04;  // bring back one character of the line before
constexpr std::uint8_t ctrlF = 0x06;  // bring back the rest of it
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t ctrlS = 0x13;  // remove the last character, as Backspace
constexpr std::uint8_t escapeKey = 0x1B;
constexpr std::uint8_t deleteKey = 0x7F;  // what most terminals send for Backspace

std::string repeated(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// Puts a character that takes `cells` cells behind the last one, where the
// terminal puts it.
void place(LineEditor& editor, const std::string& character, int cells) {
  // A character goes to the next row when the last one filled the row, or
  // when it is wide and only one column is left, as terminals place it.
  if (editor.width > 0 && (editor.wrapPending || editor.column + cells - 1 > editor.width)) {
    ++editor.row;
    editor.column = 1;
    editor.wrapPending = false;
  }
  editor.characters.push_back({character, editor.row, editor.column, cells});
  editor.column += cells;
  if (editor.rowEnds.size() <= static_cast<std::size_t>(editor.row)) {
    editor.rowEnds.resize(static_cast<std::size_t>(editor.row) + 1, 0);
  }
  int& rowEnd = editor.rowEnds[static_cast<std::size_t>(editor.row)];
  rowEnd = std::max(rowEnd, editor.column - 1);
  // A character in the last column leaves the cursor there; the terminal
  // moves it to the next row only when the next character comes.
  if (editor.width > 0 && editor.column > editor.width) {
    editor.column = editor.width;
    editor.wrapPending = true;
  }
}

// Appends a whole character, or the bytes of one that is part of no
// character, when it fits; returns its echo. A zero-width character joins
// the one before it and moves no cursor.
std::string appendCharacter(LineEditor& editor, const std::string& character) {
  if (typedLine(editor).size() + character.size() > lineCapacity) return "";
  if (!editor.characters.empty() && joinsPrevious(character)) {
    EchoedCharacter& previous = editor.characters.back();
    previous.bytes += character;
    const int previousEnd = previous.column + previous.cells;  // the column behind it
    const bool behind =
        editor.row == previous.row &&
        (editor.wrapPending ? previousEnd - 1 == editor.width : editor.column == previousEnd);
    if (behind) return character;
    // The cursor stands at the start of the next row (the character behind
    // the previous one was removed): a mark sent there would sit on
    // nothing, so the previous character is written again with its mark.
    std::string screen;
    if (editor.row > previous.row) screen = cursorUp(editor.row - previous.row);
    screen += cursorToColumn(previous.column) + shownAs(previous.bytes);
    editor.row = previous.row;
    editor.column = std::min(previousEnd, editor.width);
    editor.wrapPending = previousEnd > editor.width;
    return screen;
  }
  place(editor, character, cellsOf(character));
  return shownAs(character);
}

// Removes the last character: back, blank, back, over each of its cells.
// Backspace cannot go up to the row above, nor away from a last column that
// waits to wrap, so there the cursor is placed on the character instead.
// The cursor ends where the next character goes: behind the one before,
// even when the removed one had wrapped to the next row for want of room.
std::string eraseLast(LineEditor& editor) {
  if (editor.characters.empty()) return "";
  const EchoedCharacter last = editor.characters.back();
  editor.characters.pop_back();
  const int cells = last.cells;
  if (editor.width == 0) {
    editor.column = last.column;
    return repeated('\b', cells) + repeated(' ', cells) + repeated('\b', cells);
  }
  const bool justBehind =
      editor.row == last.row && !editor.wrapPending && editor.column == last.column + cells;
  std::string screen;
  if (justBehind) {
    screen = repeated('\b', cells);
  } else {
    if (editor.row > last.row) screen = cursorUp(editor.row - last.row);
    screen += cursorToColumn(last.column);
  }
  screen += repeated(' ', cells);
  int row = editor.characters.empty() ? 0 : last.row;
  int column = editor.characters.empty() ? editor.startColumn : last.column;
  if (!editor.characters.empty()) {
    const EchoedCharacter& before = editor.characters.back();
    if (before.column + before.cells <= editor.width) {
      row = before.row;
      column = before.column + before.cells;
    }
  }
  if (row == last.row && column == last.column && last.column + cells <= editor.width) {
    screen += repeated('\b', cells);
  } else {
    if (row < last.row) screen += cursorUp(last.row - row);
    screen += cursorToColumn(column);
  }
  editor.row = row;
  editor.column = column;
  editor.wrapPending = false;
  return screen;
}

std::string eraseAll(LineEditor& editor) {
  std::string screen;
  while (!editor.characters.empty()) screen += eraseLast(editor);
  return screen;
}

// The bytes of a character cut short are characters of their own.
std::string flushPartial(LineEditor& editor) {
  std::string screen;
  for (const char byte : editor.partial) screen += appendCharacter(editor, std::string(1, byte));
  editor.partial.clear();
  return screen;
}

// Inside an escape sequence: true while the key still belongs to it. Only
// ESC [ (a control sequence: the arrows, Home, Delete, the function keys)
// and ESC O (one more byte: the keypad, F1 to F4) start one; the caller
// has taken the Esc key itself for any other key behind it.
bool skipsInSequence(LineEditor& editor, std::uint8_t key) {
  switch (editor.escape) {
    case EscapeState::none:
      return false;
    case EscapeState::escape:
      editor.escape = key == '[' ? EscapeState::controlSequence : EscapeState::singleShift;
      return true;
    case EscapeState::controlSequence:
      if (key >= 0x20 && key <= 0x3F) return true;  // parameters and intermediates
      break;
    case EscapeState::singleShift:
      break;
  }
  // A final byte ends the sequence; anything else cuts it short and counts
  // as a key, so a broken sequence cannot swallow Enter.
  editor.escape = EscapeState::none;
  return key >= 0x40 && key <= 0x7E;
}

// A key that is no editing key: the next byte of a character.
std::string takeByte(LineEditor& editor, std::uint8_t key) {
  const std::string bytes = editor.partial + static_cast<char>(key);
  std::size_t length = 1;
  switch (decodeStart(bytes, length)) {
    case CharacterStart::incomplete:
      editor.partial = bytes;
      return "";
    case CharacterStart::whole:
      editor.partial.clear();
      return appendCharacter(editor, bytes);
    case CharacterStart::invalid:
      break;
  }
  if (editor.partial.empty()) return appendCharacter(editor, bytes);  // a byte of no character
  // The key cut the character short; then it counts on its own.
  const std::string screen = flushPartial(editor);
  return screen + feedKey(editor, key);
}

}  // namespace

LineEditor startLine(int column, int width, std::string_view recall) {
  LineEditor editor;
  editor.startColumn = column;
  editor.width = width;
  editor.column = column;
  editor.recall = splitCharacters(recall);
  return editor;
}

std::string feedKey(LineEditor& editor, std::uint8_t key) {
  if (!editor.partial.empty()) return takeByte(editor, key);
  if (editor.escape == EscapeState::escape && key != '[' && key != 'O') {
    // The Esc key, then another key, however soon it came.
    editor.escape = EscapeState::none;
    const std::string screen = eraseAll(editor);
    return screen + feedKey(editor, key);
  }
  if (skipsInSequence(editor, key)) return "";

  std::string screen;
  switch (key) {
    case backspace:
    case deleteKey:
    case ctrlS:
      return eraseLast(editor);
    case ctrlA:
      return eraseAll(editor);
    case escapeKey:
      editor.escape = EscapeState::escape;
      return "";
    case ctrlD:
      if (editor.characters.size() < editor.recall.size()) {
        screen = appendCharacter(editor, editor.recall[editor.characters.size()]);
      }
      return screen;
    case ctrlF:
      for (std::size_t i = editor.characters.size(); i < editor.recall.size(); ++i) {
        const std::string echo = appendCharacter(editor, editor.recall[i]);
        if (echo.empty()) break;
        screen += echo;
      }
      return screen;
    case carriageReturn:
    case lineFeed:
      editor.ended = true;
      return "\r\n";
    default:
      break;
  }
  if (key < 0x20) return "";  // Ctrl-Z, Tab and the other control keys
  return takeByte(editor, key);
}

bool waitsForMore(const LineEditor& editor) {
  return !editor.partial.empty() || editor.escape == EscapeState::escape;
}

std::string feedTimeout(LineEditor& editor) {
  if (editor.escape == EscapeState::escape) {
    editor.escape = EscapeState::none;
    return eraseAll(editor);  // the Esc key itself
  }
  return flushPartial(editor);
}

std::string layOut(LineEditor& editor, int startColumn, int width) {
  std::vector<EchoedCharacter> typed;
  typed.swap(editor.characters);
  if (editor.width > 0) editor.width = width;
  editor.startColumn = startColumn;
  editor.row = 0;
  editor.column = startColumn;
  editor.wrapPending = false;
  editor.rowEnds.clear();
  std::string echo;
  for (const EchoedCharacter& character : typed) {
    place(editor, character.bytes, character.cells);
    echo += shownAs(character.bytes);
  }
  return echo;
}

std::string typedLine(const LineEditor& editor) {
  std::string line;
  for (const EchoedCharacter& character : editor.characters) line += character.bytes;
  return line;
}

}  // namespace qz
