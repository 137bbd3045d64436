// A small terminal for tests: a screen of cells (80 by 25 unless told
// otherwise) and a cursor that follow the bytes the prompt writes, the way
// xterm and tmux do. A UTF-8 character takes one cell, two for the wide
// ones of its own small table, and a combining mark goes into the cell of
// the character before it; a broken character shows as U+FFFD, as on a real
// terminal, so a test that reads the screen sees it. Set to ISO-8859-1, each
// byte from 0xA0 is a character of one cell and 0x80-0x9F are controls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

class ScreenModel {
 public:
  static constexpr const char* replacement = "\xEF\xBF\xBD";

  int columns = 80;
  int rows = 25;
  bool latin1 = false;
  int row = 1;  // the cursor, from 1
  int column = 1;
  bool wrapPending = false;  // a character went into the last column
  // What the terminal answers to the identity queries (ESC [ > c, then
  // ESC [ > q); none by default, as the Linux console.
  std::string identityAnswers;

  explicit ScreenModel(int width = 80, int height = 25)
      : columns(width),
        rows(height),
        cells_(static_cast<std::size_t>(height),
               std::vector<std::string>(static_cast<std::size_t>(width), " ")) {}

  // Takes what the program writes; returns what the terminal answers
  // (cursor reports).
  std::string write(std::string_view bytes) {
    std::string answer;
    for (const char c : bytes) answer += take(static_cast<unsigned char>(c));
    return answer;
  }

  // A new size, as a terminal that cuts its lines takes it (xterm, the
  // Linux console): each row keeps its first cells, the cursor its row and
  // at most the new last column; rows that no longer fit below the cursor
  // go, and when the cursor itself no longer fits the screen scrolls up.
  void resize(int width, int height) {
    for (std::vector<std::string>& cells : cells_)
      cells.resize(static_cast<std::size_t>(width), " ");
    const int scrolled = std::max(0, row - height);
    cells_.erase(cells_.begin(), cells_.begin() + scrolled);
    cells_.resize(static_cast<std::size_t>(height),
                  std::vector<std::string>(static_cast<std::size_t>(width), " "));
    row -= scrolled;
    columns = width;
    rows = height;
    column = std::min(column, width);
    wrapPending = false;
  }

  // Row `r` (from 1) without its trailing blanks.
  std::string line(int r) const {
    std::vector<std::string> cells = cells_[static_cast<std::size_t>(r - 1)];
    while (!cells.empty() && cells.back() == " ") cells.pop_back();
    std::string text;
    for (const std::string& cell : cells) text += cell;
    return text;
  }

  const std::string& cell(int r, int c) const {
    return cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }

 private:
  // Cells of a UTF-8 character: a small table of wide and zero-width
  // ranges, enough for the characters the tests type.
  static int widthOf(const std::string& character) {
    const auto byte = [&](std::size_t i) -> char32_t {
      return static_cast<unsigned char>(character[i]) & 0x3Fu;
    };
    char32_t code = static_cast<unsigned char>(character[0]);
    if (character.size() == 2) code = ((code & 0x1F) << 6) | byte(1);
    if (character.size() == 3) code = ((code & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    if (character.size() == 4)
      code = ((code & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    if ((code >= 0x300 && code <= 0x36F) || (code >= 0x200B && code <= 0x200F)) return 0;
    if ((code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
        (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
        (code >= 0xFF00 && code <= 0xFF60) || (code >= 0x1F300 && code <= 0x1F64F) ||
        (code >= 0x20000 && code <= 0x3FFFD)) {
      return 2;
    }
    return 1;
  }

  std::string take(unsigned char byte) {
    if (!sequence_.empty()) return continueSequence(byte);
    if (!character_.empty() && continueCharacter(byte)) return "";
    if ((byte >= 0x20 && byte < 0x7F) || (latin1 && byte >= 0xA0)) {
      put(std::string(1, static_cast<char>(byte)));
    } else if (latin1 && byte >= 0x80) {
      ADD_FAILURE() << "C1 control " << static_cast<int>(byte) << " written to the screen";
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      character_ = static_cast<char>(byte);
      expected_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    } else if (byte >= 0x80) {
      put(replacement);
    } else {
      takeControl(byte);
    }
    return "";
  }

  // A continuation byte adds to the UTF-8 character being read; any other
  // byte cuts it short, which shows as U+FFFD, and is then taken on its own.
  bool continueCharacter(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0xBF) {
      character_ += static_cast<char>(byte);
      if (character_.size() == expected_) {
        put(character_, widthOf(character_));
        character_.clear();
      }
      return true;
    }
    put(replacement);  // cut short
    character_.clear();
    return false;
  }

  void takeControl(unsigned char byte) {
    if (byte == '\b') {
      wrapPending = false;
      column = std::max(1, column - 1);
    } else if (byte == '\r') {
      wrapPending = false;
      column = 1;
    } else if (byte == '\n') {
      wrapPending = false;
      lineFeed();
    } else if (byte == 0x1B) {
      sequence_ = "\x1B";
    } else {
      ADD_FAILURE() << "control byte " << static_cast<int>(byte) << " written to the screen";
    }
  }

  std::string continueSequence(unsigned char byte) {
    sequence_ += static_cast<char>(byte);
    if (sequence_.size() == 2 && byte == '7') {  // save the cursor
      saved_ = {row, column};
      sequence_.clear();
      return "";
    }
    if (sequence_.size() == 2 && byte == '8') {  // back to the saved cursor
      row = saved_.first;
      column = saved_.second;
      wrapPending = false;
      sequence_.clear();
      return "";
    }
    if (sequence_.size() == 2) {
      if (byte != '[') ADD_FAILURE() << "unexpected escape sequence ESC " << byte;
      if (byte != '[') sequence_.clear();
      return "";
    }
    if (byte >= 0x20 && byte <= 0x3F) return "";
    const std::string parameters = sequence_.substr(2, sequence_.size() - 3);
    sequence_.clear();
    return perform(static_cast<char>(byte), parameters);
  }

  std::string perform(char final, const std::string& parameters) {
    // The identity queries: answered with `identityAnswers`, the answers
    // of both.
    if (parameters == ">" && (final == 'c' || final == 'q')) {
      return final == 'c' ? identityAnswers : "";
    }
    const auto semicolon = parameters.find(';');
    const int first = parameters.empty() ? 1 : std::max(1, std::stoi(parameters));
    wrapPending = false;
    switch (final) {
      case 'H':
        row = std::min(rows, first);
        column = semicolon == std::string::npos
                     ? 1
                     : std::clamp(std::stoi(parameters.substr(semicolon + 1)), 1, columns);
        return "";
      case 'A':
        row = std::max(1, row - first);
        return "";
      case 'B':
        row = std::min(rows, row + first);
        return "";
      case 'C':
        column = std::min(columns, column + first);
        return "";
      case 'D':
        column = std::max(1, column - first);
        return "";
      case 'G':
        column = std::min(columns, first);
        return "";
      case 'J':  // erase from the cursor to the end of the screen
        if (!parameters.empty() && parameters != "0")
          ADD_FAILURE() << "unexpected erase " << parameters;
        for (int c = column; c <= columns; ++c) at(row, c) = " ";
        for (int r = row + 1; r <= rows; ++r) {
          for (int c = 1; c <= columns; ++c) at(r, c) = " ";
        }
        return "";
      case 'n':
        if (parameters != "6") ADD_FAILURE() << "unexpected report request " << parameters;
        return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "R";
      default:
        ADD_FAILURE() << "unexpected control sequence " << parameters << final;
        return "";
    }
  }

  std::string& at(int r, int c) {
    return cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }

  // Writing over half of a wide character blanks its other half.
  void overwrite(int c, const std::string& character) {
    if (at(row, c).empty() && c > 1) at(row, c - 1) = " ";
    if (c < columns && at(row, c + 1).empty()) at(row, c + 1) = " ";
    at(row, c) = character;
  }

  void put(const std::string& character, int width = 1) {
    if (width == 0) {  // into the cell before the cursor
      const int target = wrapPending ? column : std::max(1, column - 1);
      at(row, target) += character;
      return;
    }
    if (wrapPending || column + width - 1 > columns) {
      wrapPending = false;
      column = 1;
      lineFeed();
    }
    overwrite(column, character);
    if (width == 2) overwrite(column + 1, "");  // the right half of the character
    column += width;
    if (column > columns) {
      column = columns;
      wrapPending = true;
    }
  }

  void lineFeed() {
    if (row < rows) {
      ++row;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(columns), " ");
  }

  std::vector<std::vector<std::string>> cells_;
  std::pair<int, int> saved_{1, 1};  // row and column kept by ESC 7
  std::string sequence_;             // an escape sequence being read
  std::string character_;            // the first bytes of a UTF-8 character
  std::size_t expected_ = 0;
};

}  // namespace qz
