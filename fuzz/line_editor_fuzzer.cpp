// The prompt's line editor fed any keys, with the brief waits of a lone Esc
// or a character cut short at any point, line after line as the prompt
// reads them (each line the recall of the next), in a UTF-8, an ISO-8859-1
// or the C locale, on a screen of any width or on one without cursor
// control. Its echo goes to a model of a terminal in that encoding. Checked:
// the line never holds more than 126 bytes; each of its characters is one
// character of the text module; the screen never shows a broken character
// nor a control; a terminal without cursor control gets no escape sequence;
// when Enter ends the line, the screen shows what the line's characters
// alone would show, cell for cell.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/line_editor.h"
#include "run/display_text.h"

namespace qz {

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

enum class Encoding { utf8, latin1, ascii };

struct LocaleChoice {
  const char* name;
  Encoding encoding;
};
// The locales a run picks from; one that is not installed is skipped.
const LocaleChoice locales[] = {
    {"C.UTF-8", Encoding::utf8}, {"de_DE.ISO-8859-1", Encoding::latin1}, {"C", Encoding::ascii}};

// A terminal as xterm and tmux behave: characters decoded in its encoding,
// the cells of each from wcwidth (two for a wide character, which goes to
// the next row when one column is left; none for a combining mark, which
// goes into the cell before the cursor), a character in the last column
// leaving the cursor there until the next one wraps it, and the few
// controls the editor uses: Backspace, CR, LF, cursor up and cursor right. Anything else it is
// sent, a broken UTF-8 character, a C1 control or an unprintable character among it, is a fault.
// Width 0 stands for a terminal without cursor control: one long row, and no escape sequence
// allowed.
class Terminal {
 public:
  Terminal(Encoding encoding, int width, int column)
      : encoding_(encoding),
        cursorControl_(width > 0),
        width_(width > 0 ? width : column + 2 * static_cast<int>(lineCapacity) + 1),
        rows_((column - 1 + 2 * static_cast<int>(lineCapacity)) / width_ + 2),
        column_(column),
        cells_(static_cast<std::size_t>(rows_),
               std::vector<std::string>(static_cast<std::size_t>(width_), " ")) {}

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
      check(byte >= lower_ && byte <= upper_);  // else a character cut short reached the screen
      character_ += static_cast<char>(byte);
      lower_ = 0x80;
      upper_ = 0xBF;
      if (character_.size() == length_) {
        putCharacter(character_);
        character_.clear();
      }
      return;
    }
    if (byte >= 0x20 && byte < 0x7F) return put(std::string(1, static_cast<char>(byte)), 1);
    if (byte >= 0x80) return startCharacter(byte);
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
        check(cursorControl_);
        sequence_ = "\x1B";
        return;
      default:
        check(false);  // the editor echoes no other control
    }
  }

  void startCharacter(std::uint8_t byte) {
    if (encoding_ == Encoding::latin1) {
      check(byte >= 0xA0);  // 0x80-0x9F are C1 controls
      return put(std::string(1, static_cast<char>(byte)), 1);
    }
    check(encoding_ == Encoding::utf8 && byte >= 0xC2 && byte <= 0xF4);
    character_ = static_cast<char>(byte);
    length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    lower_ = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
    upper_ = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
  }

  void putCharacter(const std::string& character) {
    std::mbstate_t state{};
    wchar_t decoded = 0;
    check(std::mbrtowc(&decoded, character.data(), character.size(), &state) == character.size());
    const int cells = ::wcwidth(decoded);
    check(cells >= 0);  // an unprintable character (a C1 control) reached the screen
    if (cells == 0) {   // into the cell before the cursor
      const int target = wrapPending_ ? column_ : std::max(1, column_ - 1);
      cell(row_, target) += character;
      return;
    }
    put(character, cells);
  }

  void controlSequence(std::uint8_t byte) {
    sequence_ += static_cast<char>(byte);
    if (sequence_.size() == 2) return check(byte == '[');
    if (byte >= 0x30 && byte <= 0x3F) return;
    const int count = sequence_.size() > 3 ? std::atoi(sequence_.c_str() + 2) : 1;
    sequence_.clear();
    wrapPending_ = false;
    if (byte == 'A') {
      check(row_ - count >= 0);  // never above the line's first row
      row_ -= count;
    } else if (byte == 'C') {
      column_ = std::min(width_, column_ + count);
    } else {  // no column or row of its own (CSI G, CSI H): a VT100 has none
      check(false);
    }
  }

  std::string& cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column - 1)];
  }

  // Writing over half of a wide character blanks its other half.
  void overwrite(int column, const std::string& character) {
    if (cell(row_, column).empty() && column > 1) cell(row_, column - 1) = " ";
    if (column < width_ && cell(row_, column + 1).empty()) cell(row_, column + 1) = " ";
    cell(row_, column) = character;
  }

  void put(const std::string& character, int cells) {
    if (wrapPending_ || column_ + cells - 1 > width_) {
      column_ = 1;
      check(++row_ < rows_);
      wrapPending_ = false;
    }
    overwrite(column_, character);
    if (cells == 2) overwrite(column_ + 1, "");
    column_ += cells;
    if (column_ > width_) {
      column_ = width_;
      wrapPending_ = true;
    }
  }

  Encoding encoding_;
  bool cursorControl_;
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

// One line, from its first key to Enter; returns the line.
std::string readOneLine(FuzzedDataProvider& provider, Encoding encoding, int width, int column,
                        const std::string& recall) {
  LineEditor editor = startLine(column, width, recall);
  Terminal screen(encoding, width, column);
  while (!editor.ended) {
    if (provider.remaining_bytes() == 0) {
      screen.write(feedKey(editor, '\r'));
    } else if (waitsForMore(editor) && provider.ConsumeBool()) {
      screen.write(feedTimeout(editor));
    } else {
      screen.write(feedKey(editor, provider.ConsumeIntegral<std::uint8_t>()));
    }
    check(typedLine(editor).size() <= lineCapacity);
  }
  std::string line = typedLine(editor);
  std::string shownLine;
  for (const EchoedCharacter& character : editor.characters) {
    check(splitCharacters(character.bytes) == std::vector<std::string>{character.bytes});
    shownLine += shownAs(character.bytes);
  }

  Terminal alone(encoding, width, column);
  alone.write(shownLine + "\r\n");
  check(screen.sameCells(alone));
  return line;
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const LocaleChoice& locale = locales[provider.ConsumeIntegralInRange<std::size_t>(0, 2)];
  if (std::setlocale(LC_CTYPE, locale.name) == nullptr) return 0;
  // Width 0: a terminal without cursor control. A screen narrower than a
  // wide character is left out.
  const int width =
      provider.ConsumeIntegralInRange(1, 160) == 1 ? 0 : provider.ConsumeIntegralInRange(2, 160);
  const int column = provider.ConsumeIntegralInRange(1, width > 0 ? width : 80);
  std::string recall;
  do {
    recall = readOneLine(provider, locale.encoding, width, column, recall);
  } while (provider.remaining_bytes() > 0);
  return 0;
}

}  // namespace qz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qz::fuzzOneInput(data, size);
}
