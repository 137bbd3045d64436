// Every escape sequence that the prompt and its line editor write, in one
// place. All of them are the VT100's own, which every terminal that calls
// itself VT100-compatible has: the cursor is placed with carriage return
// and the relative moves, never at an absolute column or row, and the
// cursor-position report tells where it stands. A terminal without cursor
// control is sent none of them. Beside them, once, the two queries of what
// the terminal is, which a terminal that does not know them ignores.
#pragma once

#include <string>

namespace qz {

constexpr const char* saveCursor =
    "\x1B"
    "7";  // DECSC
constexpr const char* restoreCursor =
    "\x1B"
    "8";                                              // DECRC
constexpr const char* askCursorPosition = "\x1B[6n";  // DSR; the answer is ESC [ row ; column R
constexpr const char* eraseToScreenEnd = "\x1B[J";  // ED: from the cursor to the end of the screen
// The secondary device attributes and the version queries (DA2, XTVERSION),
// asked ahead of a cursor query: a terminal answers in order, so whatever
// answers it gives have come in with the cursor report.
constexpr const char* askTerminalIdentity = "\x1B[>c\x1B[>q";

// The cursor `count` cells up, down, right or left (CUU, CUD, CUF, CUB),
// stopping at the screen's edge.
inline std::string cursorUp(int count) { return "\x1B[" + std::to_string(count) + "A"; }
inline std::string cursorDown(int count) { return "\x1B[" + std::to_string(count) + "B"; }
inline std::string cursorRight(int count) { return "\x1B[" + std::to_string(count) + "C"; }
inline std::string cursorLeft(int count) { return "\x1B[" + std::to_string(count) + "D"; }
// The cursor to `column` of its row, from 1: carriage return, then right.
inline std::string cursorToColumn(int column) {
  return column > 1 ? "\r" + cursorRight(column - 1) : "\r";
}
// The cursor `rows` rows down (positive) or up (negative), in its column.
inline std::string cursorRows(int rows) {
  if (rows > 0) return cursorDown(rows);
  if (rows < 0) return cursorUp(-rows);
  return "";
}

}  // namespace qz
