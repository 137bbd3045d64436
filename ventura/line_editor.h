// The line editing of the file-name prompt as a state machine: keys go in,
// the bytes that show the edit on the screen come out. Characters are
// UTF-8: a multi-byte character is echoed, removed and recalled whole, and
// a byte that is part of none is kept but echoed as "?", so the screen
// never shows part of a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class EscapeState {
  none,
  escape,           // Esc seen: a sequence follows at once, or it was the Esc key
  controlSequence,  // ESC [ read: parameters until a final byte 0x40-0x7E
  singleShift,      // ESC O read: one more byte
  altCharacter,     // ESC and the first byte of a character: its other bytes follow
};

struct LineEditor {
  int startColumn = 1;   // screen column of the first character, from 1
  int width = 80;        // columns of the screen, where the echo wraps
  std::vector<std::string> recall;      // characters of the line entered before
  std::vector<std::string> characters;  // typed so far
  std::string partial;                  // first bytes of a character still arriving
  EscapeState escape = EscapeState::none;
  bool wrapPending = false;  // the last character filled the row's last column
  bool ended = false;        // Enter was pressed
};

// The most bytes that a line can hold.
constexpr std::size_t lineCapacity = 126;

// A line that starts at `column` of a screen `width` columns wide; Ctrl-D
// and Ctrl-F bring back the characters of `recall`.
LineEditor startLine(int column, int width, std::string_view recall);
// Takes one key; returns what to write to the screen.
std::string feedKey(LineEditor& editor, std::uint8_t key);
// True when the next key decides what the last ones meant (a lone Esc, or a
// character cut short), so the caller waits only briefly for it.
bool waitsForMore(const LineEditor& editor);
// Nothing came in that brief wait; returns what to write to the screen.
std::string feedTimeout(LineEditor& editor);
// The bytes typed.
std::string finishLine(const LineEditor& editor);

// `text` divided into characters: a valid UTF-8 sequence is one character,
// and so is every byte that is not part of one.
std::vector<std::string> splitCharacters(std::string_view text);
// The longest start of `text` that holds whole characters only and at most
// `limit` bytes.
std::string wholeCharacters(std::string_view text, std::size_t limit);
