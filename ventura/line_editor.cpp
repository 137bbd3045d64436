#include "ventura/line_editor.h"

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

// Bytes in the character that `lead` starts: 2 to 4 for a UTF-8 lead byte,
// 1 for any other byte.
std::size_t sequenceLength(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Whether `byte` may follow the started sequence `sofar` in valid UTF-8. The
// second byte is narrowed after E0, ED, F0 and F4, which rules out overlong
// forms, surrogates and values above U+10FFFF.
bool continues(std::string_view sofar, std::uint8_t byte) {
  if (sofar.size() == 1) {
    switch (static_cast<std::uint8_t>(sofar[0])) {
      case 0xE0:
        return byte >= 0xA0 && byte <= 0xBF;
      case 0xED:
        return byte >= 0x80 && byte <= 0x9F;
      case 0xF0:
        return byte >= 0x90 && byte <= 0xBF;
      case 0xF4:
        return byte >= 0x80 && byte <= 0x8F;
      default:
        break;
    }
  }
  return byte >= 0x80 && byte <= 0xBF;
}

std::size_t nextCell(const LineEditor& editor) {
  return static_cast<std::size_t>(editor.startColumn - 1) + editor.characters.size();
}

std::string toLastColumn(const LineEditor& editor) {
  return "\x1B[" + std::to_string(editor.width) + "G";
}

// What the screen shows for a character: itself, or "?" for a byte above
// 127 that is no character of its own (a character cut short, a stray
// byte). Sent as it is, a terminal would join it with the bytes echoed
// after it, or show it in a width the editor cannot know.
std::string echoOf(const std::string& character) {
  const bool stray = character.size() == 1 && static_cast<std::uint8_t>(character[0]) >= 0x80;
  return stray ? "?" : character;
}

// Appends one whole character when it fits; returns its echo.
std::string type(LineEditor& editor, const std::string& character) {
  if (finishLine(editor).size() + character.size() > lineCapacity) return "";
  const std::size_t cell = nextCell(editor);
  const auto width = static_cast<std::size_t>(editor.width);
  editor.characters.push_back(character);
  // A character in the last column leaves the cursor there; the terminal
  // moves it to the next row only when the next character comes.
  editor.wrapPending = cell % width == width - 1;
  return echoOf(character);
}

// Removes the last character: back, blank, back. Backspace cannot go up to
// the row above, so a character in the last column is blanked by moving to
// that column.
std::string eraseLast(LineEditor& editor) {
  if (editor.characters.empty()) return "";
  editor.characters.pop_back();
  const std::size_t cell = nextCell(editor);
  const auto width = static_cast<std::size_t>(editor.width);
  if (cell % width != width - 1) return "\b \b";
  std::string screen = editor.wrapPending ? "" : "\x1B[A";
  editor.wrapPending = false;
  return screen + toLastColumn(editor) + " " + toLastColumn(editor);
}

std::string eraseAll(LineEditor& editor) {
  std::string screen;
  while (!editor.characters.empty()) screen += eraseLast(editor);
  return screen;
}

// The bytes of a character cut short are characters of their own.
std::string flushPartial(LineEditor& editor) {
  std::string screen;
  for (const char byte : editor.partial) screen += type(editor, std::string(1, byte));
  editor.partial.clear();
  return screen;
}

// Inside an escape sequence: true while the key still belongs to it.
bool skipsInSequence(LineEditor& editor, std::uint8_t key) {
  switch (editor.escape) {
    case EscapeState::none:
      return false;
    case EscapeState::escape:
      if (key == '[') {
        editor.escape = EscapeState::controlSequence;
      } else if (key == 'O') {
        editor.escape = EscapeState::singleShift;
      } else if (sequenceLength(key) > 1) {
        editor.escape = EscapeState::altCharacter;
      } else if (key != escapeKey) {  // Esc Esc: the second one starts the sequence
        editor.escape = EscapeState::none;  // Alt with a key
      }
      return true;
    case EscapeState::controlSequence:
      if (key >= 0x20 && key <= 0x3F) return true;  // parameters and intermediates
      break;
    case EscapeState::singleShift:
      break;
    case EscapeState::altCharacter:
      if (key >= 0x80 && key <= 0xBF) return true;
      editor.escape = EscapeState::none;
      return false;
  }
  // A final byte ends the sequence; anything else cuts it short and counts
  // as a key, so a broken sequence cannot swallow Enter.
  editor.escape = EscapeState::none;
  return key >= 0x40 && key <= 0x7E;
}

}  // namespace

LineEditor startLine(int column, int width, std::string_view recall) {
  LineEditor editor;
  editor.startColumn = column;
  editor.width = width;
  editor.recall = splitCharacters(recall);
  return editor;
}

std::string feedKey(LineEditor& editor, std::uint8_t key) {
  std::string screen;
  if (!editor.partial.empty()) {
    if (continues(editor.partial, key)) {
      editor.partial += static_cast<char>(key);
      if (editor.partial.size() < sequenceLength(static_cast<std::uint8_t>(editor.partial[0]))) {
        return "";
      }
      const std::string character = editor.partial;
      editor.partial.clear();
      return type(editor, character);
    }
    screen = flushPartial(editor);
  }
  if (skipsInSequence(editor, key)) return screen;

  switch (key) {
    case backspace:
    case deleteKey:
    case ctrlS:
      return screen + eraseLast(editor);
    case ctrlA:
      return screen + eraseAll(editor);
    case escapeKey:
      editor.escape = EscapeState::escape;
      return screen;
    case ctrlD:
      if (editor.characters.size() < editor.recall.size()) {
        screen += type(editor, editor.recall[editor.characters.size()]);
      }
      return screen;
    case ctrlF:
      for (std::size_t i = editor.characters.size(); i < editor.recall.size(); ++i) {
        const std::string echo = type(editor, editor.recall[i]);
        if (echo.empty()) break;
        screen += echo;
      }
      return screen;
    case carriageReturn:
    case lineFeed:
      editor.ended = true;
      return screen + "\r\n";
    default:
      break;
  }
  if (key < 0x20) return screen;  // Ctrl-Z, Tab and the other control keys
  if (sequenceLength(key) > 1) {
    editor.partial = static_cast<char>(key);
    return screen;
  }
  return screen + type(editor, std::string(1, static_cast<char>(key)));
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

std::string finishLine(const LineEditor& editor) {
  std::string line;
  for (const std::string& character : editor.characters) line += character;
  return line;
}

std::vector<std::string> splitCharacters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequenceLength(static_cast<std::uint8_t>(text[i]));
    std::size_t valid = 1;
    while (valid < length && i + valid < text.size() &&
           continues(text.substr(i, valid), static_cast<std::uint8_t>(text[i + valid]))) {
      ++valid;
    }
    const std::size_t taken = valid == length ? length : 1;
    characters.emplace_back(text.substr(i, taken));
    i += taken;
  }
  return characters;
}

std::string wholeCharacters(std::string_view text, std::size_t limit) {
  std::string kept;
  for (const std::string& character : splitCharacters(text)) {
    if (kept.size() + character.size() > limit) break;
    kept += character;
  }
  return kept;
}
