// The prompt's line editor fed any keys, with the brief waits of a lone Esc
// or a character cut short at any point, line after line as the prompt
// reads them (each line the recall of the next). Its echo goes to a model
// of a UTF-8 terminal. Checked: the line never holds more than 126 bytes;
// each of its characters is one whole UTF-8 character or one stray byte;
// the screen never shows a broken character; when Enter ends the line, the
// screen shows what the line's characters alone would show (a stray byte
// as "?").
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ventura/line_editor.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// A terminal as xterm behaves: UTF-8 decoded, one cell per character, a
// character in the last column leaving the cursor there until the next one
// wraps it, and the few controls the editor uses. Anything else it is sent,
// a broken UTF-8 character among it, is a fault.
class Terminal {
 public:
  // Rows enough for a full line from `column` and the line end behind it.
  Terminal(int width, int column)
      : width_(width),
        rows_((column - 1 + static_cast<int>(lineCapacity)) / width + 2),
        column_(column),
        cells_(static_cast<std::size_t>(rows_),
               std::vector<std::string>(static_cast<std::size_t>(width), " ")) {}

  void write(std::string_view bytes) {
    for (const char c : bytes) take(static_cast<std::uint8_t>(c));
  }

  // The same characters in the same cells, none still arriving. (The
  // cursor may differ: after a character that wrapped was erased it stands
  // at the start of the next row, not held in the last column.)
  bool sameCells(const Terminal& other) const {
    return cells_ == other.cells_ && character_.empty() && other.character_.empty();
  }

 private:
  void take(std::uint8_t byte) {
    if (!sequence_.empty()) return controlSequence(byte);
    if (!character_.empty()) {
      if (byte >= lower_ && byte <= upper_) {
        character_ += static_cast<char>(byte);
        lower_ = 0x80;
        upper_ = 0xBF;
        if (character_.size() == length_) {
          put(character_);
          character_.clear();
        }
        return;
      }
      check(false);  // a character cut short reached the screen
    }
    if (byte >= 0x20 && byte < 0x7F) return put(std::string(1, static_cast<char>(byte)));
    if (byte >= 0xC2 && byte <= 0xF4) {
      character_ = static_cast<char>(byte);
      length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      lower_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
      upper_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
      return;
    }
    check(byte < 0x80);  // a stray byte reached the screen
    wrapPending_ = false;
    switch (byte) {
      case '\b':
        column_ = std::max(1, column_ - 1);
        return;
      case '\r':
        column_ = 1;
        return;
      case '\n':
        check(++row_ < rows_);
        return;
      case 0x1B:
        sequence_ = "\x1B";
        return;
      default:
        check(false);  // the editor echoes no other control
    }
  }

  void controlSequence(std::uint8_t byte) {
    sequence_ += static_cast<char>(byte);
    if (sequence_.size() == 2) return check(byte == '[');
    if (byte >= 0x30 && byte <= 0x3F) return;
    const int count = sequence_.size() > 3 ? std::atoi(sequence_.c_str() + 2) : 1;
    sequence_.clear();
    if (byte == 'A') {
      check(row_ - count >= 0);  // never above the line's first row
      row_ -= count;
    } else if (byte == 'G') {
      column_ = std::clamp(count, 1, width_);
    } else {
      check(false);
    }
  }

  void put(const std::string& character) {
    if (wrapPending_) {
      column_ = 1;
      check(++row_ < rows_);
      wrapPending_ = false;
    }
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_ - 1)] = character;
    if (column_ == width_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  int width_;
  int rows_;
  int row_ = 0;
  int column_;
  bool wrapPending_ = false;
  std::vector<std::vector<std::string>> cells_;
  std::string character_;  // the bytes of a character still arriving
  std::size_t length_ = 0;
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
  std::string sequence_;  // an escape sequence still arriving
};

std::size_t bytesOf(const std::vector<std::string>& characters) {
  std::size_t bytes = 0;
  for (const std::string& character : characters) bytes += character.size();
  return bytes;
}

// The echo of one character of the line: a stray byte shows as "?".
std::string shown(const std::string& character) {
  const bool stray = character.size() == 1 && static_cast<std::uint8_t>(character[0]) >= 0x80;
  return stray ? "?" : character;
}

// One line, from its first key to Enter; returns the line.
std::string readOneLine(FuzzedDataProvider& provider, int width, int column,
                        const std::string& recall) {
  LineEditor editor = startLine(column, width, recall);
  Terminal screen(width, column);
  while (!editor.ended) {
    if (provider.remaining_bytes() == 0) {
      screen.write(feedKey(editor, '\r'));
    } else if (waitsForMore(editor) && provider.ConsumeBool()) {
      screen.write(feedTimeout(editor));
    } else {
      screen.write(feedKey(editor, provider.ConsumeIntegral<std::uint8_t>()));
    }
    check(bytesOf(editor.characters) <= lineCapacity);
  }
  const std::string line = finishLine(editor);
  check(line.size() <= lineCapacity);
  std::string shownLine;
  for (const std::string& character : editor.characters) {
    check(splitCharacters(character) == std::vector<std::string>{character});
    shownLine += shown(character);
  }

  Terminal alone(width, column);
  alone.write(shownLine + "\r\n");
  check(screen.sameCells(alone));
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int width = provider.ConsumeIntegralInRange(1, 160);
  const int column = provider.ConsumeIntegralInRange(1, width);
  std::string recall;
  do {
    recall = readOneLine(provider, width, column, recall);
  } while (provider.remaining_bytes() > 0);
  return 0;
}
