// Every escape sequence that the prompt and its line editor write, in one
// place. All are ECMA-48 sequences, or DEC's ones that every terminal
// emulator takes; a terminal without cursor control is sent none of them.
#pragma once

#include <string>

constexpr const char* saveCursor = "\x1B" "7";        // DECSC
constexpr const char* restoreCursor = "\x1B" "8";     // DECRC
constexpr const char* askCursorPosition = "\x1B[6n";  // DSR; the answer is ESC [ row ; column R

// The cursor to `row` and `column`, both from 1 (CUP).
inline std::string cursorTo(int row, int column) {
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// The cursor to `column` of its row, from 1 (CHA).
inline std::string cursorToColumn(int column) { return "\x1B[" + std::to_string(column) + "G"; }
// The cursor `count` cells up, down, right or left (CUU, CUD, CUF, CUB),
// stopping at the screen's edge.
inline std::string cursorUp(int count) { return "\x1B[" + std::to_string(count) + "A"; }
inline std::string cursorDown(int count) { return "\x1B[" + std::to_string(count) + "B"; }
inline std::string cursorRight(int count) { return "\x1B[" + std::to_string(count) + "C"; }
inline std::string cursorLeft(int count) { return "\x1B[" + std::to_string(count) + "D"; }
