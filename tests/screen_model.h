// A small terminal for tests: an 80 by 25 screen of cells and a cursor that
// follow the bytes the prompt writes, the way xterm and the Linux console
// do. A UTF-8 character takes one cell; a broken one shows as U+FFFD, as on
// a real terminal, so a test that reads the screen sees it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ScreenModel {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr const char* replacement = "\xEF\xBF\xBD";

  int row = 1;  // the cursor, from 1
  int column = 1;
  bool wrapPending = false;  // a character went into the last column

  ScreenModel() : cells_(rows, std::vector<std::string>(columns, " ")) {}

  // Takes what the program writes; returns what the terminal answers
  // (cursor reports).
  std::string write(std::string_view bytes) {
    std::string answer;
    for (const char c : bytes) answer += take(static_cast<unsigned char>(c));
    return answer;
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
  std::string take(unsigned char byte) {
    if (!sequence_.empty()) return continueSequence(byte);
    if (!character_.empty()) {
      if (byte >= 0x80 && byte <= 0xBF) {
        character_ += static_cast<char>(byte);
        if (character_.size() == expected_) {
          put(character_);
          character_.clear();
        }
        return "";
      }
      put(replacement);  // cut short
      character_.clear();
    }
    if (byte >= 0x20 && byte < 0x7F) {
      put(std::string(1, static_cast<char>(byte)));
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      character_ = static_cast<char>(byte);
      expected_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    } else if (byte >= 0x80) {
      put(replacement);
    } else if (byte == '\b') {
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
    return "";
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
      case 'C':
        column = std::min(columns, column + first);
        return "";
      case 'G':
        column = std::min(columns, first);
        return "";
      case 'n':
        if (parameters != "6") ADD_FAILURE() << "unexpected report request " << parameters;
        return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "R";
      default:
        ADD_FAILURE() << "unexpected control sequence " << parameters << final;
        return "";
    }
  }

  void put(const std::string& character) {
    if (wrapPending) {
      wrapPending = false;
      column = 1;
      lineFeed();
    }
    cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = character;
    if (column == columns) {
      wrapPending = true;
    } else {
      ++column;
    }
  }

  void lineFeed() {
    if (row < rows) {
      ++row;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns, " ");
  }

  std::vector<std::vector<std::string>> cells_;
  std::pair<int, int> saved_{1, 1};  // row and column kept by ESC 7
  std::string sequence_;   // an escape sequence being read
  std::string character_;  // the first bytes of a UTF-8 character
  std::size_t expected_ = 0;
};
