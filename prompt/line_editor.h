// The line editing of the file-name prompt as a state machine: keys go in,
// the bytes that show the edit on the screen come out. Characters are those
// of the locale's encoding (run/display_text.h): each is echoed, removed and
// recalled whole, in the cells it takes (two for a wide character, none for
// a combining mark, which goes with the character before it), and what is no
// printable character is kept but echoed as "?", so the screen never shows
// part of a character nor a control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class EscapeState {
  none,
  escape,           // Esc seen: ESC [ or ESC O follows at once, or it was the Esc key
  controlSequence,  // ESC [ read: parameters until a final byte 0x40-0x7E
  singleShift,      // ESC O read: one more byte
};

// One character of the line and the cells its echo took.
struct EchoedCharacter {
  std::string bytes;
  int row = 0;     // rows below the line's first
  int column = 1;  // of its first cell, from 1
  int cells = 1;
};

struct LineEditor {
  int startColumn = 1;  // screen column of the first character, from 1
  // Columns of the screen, where the echo wraps; 0 on a terminal that takes
  // no cursor control, whose width is not known and whose echo is erased
  // with Backspace alone.
  int width = 80;
  std::vector<std::string> recall;          // characters of the line entered before
  std::vector<EchoedCharacter> characters;  // typed so far
  std::string partial;                      // first bytes of a character still arriving
  EscapeState escape = EscapeState::none;
  // Where the echo leaves the cursor.
  int row = 0;
  int column = 1;
  bool wrapPending = false;  // the last character filled the row's last column
  // The last column that the echo reached on each row, from the first.
  std::vector<int> rowEnds;
  bool ended = false;  // Enter was pressed
};

// The most bytes that a line can hold.
constexpr std::size_t lineCapacity = 126;

// A line that starts at `column` of a screen `width` columns wide (0: a
// terminal without cursor control); Ctrl-D and Ctrl-F bring back the
// characters of `recall`.
LineEditor startLine(int column, int width, std::string_view recall);
// Takes one key; returns what to write to the screen.
std::string feedKey(LineEditor& editor, std::uint8_t key);
// True when the next key decides what the last ones meant (a lone Esc, or a
// character cut short), so the caller waits only briefly for it.
bool waitsForMore(const LineEditor& editor);
// Nothing came in that brief wait; returns what to write to the screen.
std::string feedTimeout(LineEditor& editor);
// Lays the line out anew for an echo written whole from `startColumn` of its
// first row on a screen `width` columns wide (the terminal was resized, or
// the line is drawn again after a stop), and returns that echo for the
// caller to write there. The cursor is then behind the last character, so
// the next keys erase exactly what was echoed. A terminal without cursor
// control keeps no width.
std::string layOut(LineEditor& editor, int startColumn, int width);
// The bytes typed.
std::string typedLine(const LineEditor& editor);

}  // namespace qz
