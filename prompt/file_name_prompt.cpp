#include "prompt/file_name_prompt.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/error_numbers.h"
#include "prompt/cursor_reply.h"
#include "prompt/escape_sequences.h"
#include "prompt/line_editor.h"
#include "prompt/terminal_identity.h"
#include "run/display_text.h"
#include "run/new_file_probe.h"
#include "run/run_messages.h"
#include "run/split_path.h"

namespace qz {

namespace {

// The cursor report; a terminal that has not answered by then never will.
constexpr int replyWaitMilliseconds = 1000;
// How long a lone Esc or the first bytes of a character wait for the rest:
// a terminal sends a key's sequence at once, a person takes longer.
constexpr int sequenceWaitMilliseconds = 75;
constexpr int lastFieldColumn = 79;  // column 80 is not part of the field

// Where the name is typed. A terminal that does not report the cursor is
// taken to have it where "Input filename : " on a fresh line leaves it,
// column 18; that spot is saved in the terminal (ESC 7) and every placement
// starts from it (ESC 8), so the field stays on the same screen row as a
// reported one would, even after the screen scrolled. A terminal without
// cursor control is sent no escape sequence at all.
struct Field {
  int column = 18;
  int row = 0;  // from 1; 0 when unknown
  // Rows from the label's first to the field's: the label wraps on a
  // screen narrower than itself.
  int labelRows = 0;
  ConsoleSize size{80, 0};  // rows 0 when unknown
  bool cursorControl = true;
  // Whether the terminal rewraps its lines on a resize (tmux, VTE, kitty)
  // or cuts them (xterm, the Linux console), once a resize has shown it.
  enum class Rewrap { unknown, yes, no } rewrap = Rewrap::unknown;
  // What the terminal's answers to the identity queries say it does.
  ResizeKind identified = ResizeKind::unknown;
};

// Puts back the terminal's mode that the keyboard found, however the prompt
// is left.
struct KeyboardMode {
  Console& console;
  ~KeyboardMode() { console.stopKeyboard(); }
};

struct Keyboard {
  Console& console;
  std::string early;  // keys typed while the cursor was asked for, taken first
  std::size_t next = 0;
  TerminalIdentity identity;  // from the answers that came with a cursor report
};

// What one wait at the keyboard brought the prompt.
enum class Input { key, none, resized, continued };

// Waits up to `timeout` milliseconds (negative: for ever) for a key. A
// terminal that has gone will never bring one.
Input readKey(Console& console, int timeout, std::uint8_t& key) {
  for (;;) {
    switch (console.readKey(timeout, key)) {
      case KeyRead::key:
        return Input::key;
      case KeyRead::timeout:
        return Input::none;
      case KeyRead::resized:
        return Input::resized;
      case KeyRead::continued:
        return Input::continued;
      case KeyRead::interrupted:
        writeMessage(console, "");  // shows "^C" and ends the program
        break;
      case KeyRead::closed:  // the terminal hung up: no name will come
        throw ProgramEnd{ExitStatus::runFailed};
    }
  }
}

Input nextKey(Keyboard& keyboard, int timeout, std::uint8_t& key) {
  if (keyboard.next < keyboard.early.size()) {
    key = static_cast<std::uint8_t>(keyboard.early[keyboard.next++]);
    return Input::key;
  }
  return readKey(keyboard.console, timeout, key);
}

// Where the terminal reports the cursor, asked with `before` written first.
struct CursorAnswer {
  bool answered = false;
  int row = 0;
  int column = 0;
  bool resized = false;    // the terminal was resized meanwhile
  bool continued = false;  // the program was stopped and continued meanwhile
};

// Keys typed while the answer is awaited go to `early`; the answers to the
// identity queries that came with it, to the keyboard's identity.
CursorAnswer askCursor(Keyboard& keyboard, const std::string& before) {
  Console& console = keyboard.console;
  std::string& early = keyboard.early;
  CursorAnswer answer;
  writeMessage(console, before + askCursorPosition);
  std::string bytes;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(replyWaitMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    std::uint8_t key = 0;
    if (left <= 0) break;
    const Input input = readKey(console, static_cast<int>(left), key);
    if (input == Input::none) break;
    if (input == Input::resized || input == Input::continued) {
      (input == Input::resized ? answer.resized : answer.continued) = true;
      continue;
    }
    bytes += static_cast<char>(key);
    const CursorReplyScan scan = scanCursorReply(bytes);
    if (scan.outcome != CursorReplyScan::Outcome::reply) continue;
    early += takeIdentityAnswers(scan.keys, keyboard.identity);
    bytes.clear();
    answer.answered = true;
    answer.row = scan.row;
    answer.column = scan.column;
    break;
  }
  early += takeIdentityAnswers(bytes, keyboard.identity);
  return answer;
}

void takeSize(Console& console, Field& field) {
  const ConsoleSize size = console.consoleSize();
  if (size.columns > 0) field.size.columns = size.columns;
  field.size.rows = size.rows;
}

// Shows `label` and asks the terminal where the cursor stands behind it,
// and what the terminal is; the field's width and height come from the
// terminal's size, read once the answer is in. Keys typed meanwhile go to
// the keyboard's `early`. Stopped and continued meanwhile, the shell has
// written its lines since: the label is shown again at the start of a
// fresh line.
Field askForField(Keyboard& keyboard, std::string_view label) {
  Console& console = keyboard.console;
  Field field;
  field.cursorControl = console.takesCursorControl();
  if (!field.cursorControl) writeMessage(console, shownText(label));
  if (field.cursorControl) {
    CursorAnswer answer = askCursor(keyboard, shownText(label) + saveCursor + askTerminalIdentity);
    if (answer.continued) {
      const std::string before = answer.answered && answer.column == 1 ? "" : "\r\n";
      answer = askCursor(keyboard, before + shownText(label) + saveCursor);
    }
    field.identified = resizeKindOf(keyboard.identity);
    if (answer.answered) {
      field.row = answer.row;
      field.column = answer.column;
    }
  }
  takeSize(console, field);
  return field;
}

// The cursor to `column` of the row `down` rows below the field's, from
// the row `cursorRow` where it stands, which it then takes; with no row
// known, from the field's start saved in the terminal.
std::string placeCursor(const Field& field, int& cursorRow, int column, int down = 0) {
  if (field.row > 0) {
    const int row = field.row + down;
    std::string screen = cursorRows(row - cursorRow) + cursorToColumn(column);
    cursorRow = row;
    return screen;
  }
  std::string screen(restoreCursor);
  if (down > 0) screen += cursorDown(down);
  const int right = column - field.column;
  if (right > 0) screen += cursorRight(right);
  if (right < 0) screen += cursorLeft(-right);
  return screen;
}

// Blanks columns `from` to `to` of the row `down` rows below the field's,
// from the right, each cell placed and written on its own.
std::string blankCells(const Field& field, int& cursorRow, int down, int from, int to) {
  std::string screen;
  for (int column = to; column >= from; --column) {
    screen += placeCursor(field, cursorRow, column, down) + " ";
  }
  return screen;
}

// The rows that the screen scrolled up under the echo of the entry
// `before` and the line end of its Enter; 0 when the field's row or the
// screen's height is not known.
int rowsScrolled(const Field& field, const LineEditor& before) {
  if (field.row == 0 || field.size.rows == 0) return 0;
  // The line end of Enter went one row below where the echo stood.
  const int lowest = std::max(static_cast<int>(before.rowEnds.size()) - 1, before.row + 1);
  return std::max(0, field.row + lowest - field.size.rows);
}

// Blanks the field from column 79 (or the screen's last, when it is
// narrower) back to its start, together with whatever the echo of the
// entry before wrote beyond it, and leaves the cursor at the field's start.
// When that entry's echo scrolled the screen, the rows that went up with
// it stay as they are: the field is taken on its own row below them.
// Without cursor control nothing can be blanked: the new entry is taken on
// the next line, at the field's column.
std::string clearField(const Field& field, const LineEditor* before) {
  if (!field.cursorControl) {
    return before == nullptr ? "" : std::string(static_cast<std::size_t>(field.column - 1), ' ');
  }
  const int fieldEnd = std::min(lastFieldColumn, field.size.columns);
  std::vector<int> rowEnds = before != nullptr ? before->rowEnds : std::vector<int>();
  const int scrolled = before != nullptr ? rowsScrolled(field, *before) : 0;
  // Enter left the cursor at the start of the row below the echo's cursor.
  int cursorRow = before != nullptr ? field.row + before->row + 1 - scrolled : field.row;
  // The field's own row, and the echo's row that now stands on it: its
  // first row, or one that wrapped there from column 1.
  const auto onFieldRow = static_cast<std::size_t>(scrolled);
  const bool echoOnFieldRow = onFieldRow < rowEnds.size();
  const int from = echoOnFieldRow && scrolled > 0 ? 1 : field.column;
  std::string screen = blankCells(field, cursorRow, 0, from,
                                  std::max(fieldEnd, echoOnFieldRow ? rowEnds[onFieldRow] : 0));
  for (std::size_t row = static_cast<std::size_t>(scrolled) + 1; row < rowEnds.size(); ++row) {
    screen += blankCells(field, cursorRow, static_cast<int>(row) - scrolled, 1, rowEnds[row]);
  }
  return screen + placeCursor(field, cursorRow, field.column);
}

// The label and the entry drawn anew, from the start of the row the cursor
// is on, over everything below it, laid out for the screen's width: the
// label wraps where it is wider, the field starts behind it, and the cursor
// ends behind the last character. With no row known, the field's start is
// saved in the terminal again.
std::string drawLine(Field& field, LineEditor& editor, std::string_view label) {
  int labelCells = 0;
  for (const std::string& character : splitCharacters(label)) labelCells += cellsOf(character);
  std::string screen = "\r";
  if (field.cursorControl) {
    const int width = field.size.columns;
    field.labelRows = labelCells / width;
    field.column = labelCells % width + 1;
    screen += eraseToScreenEnd;
  }
  screen += shownText(label);
  if (field.cursorControl && field.row == 0) screen += saveCursor;
  return screen + layOut(editor, field.column, field.size.columns);
}

// Where the cursor stood before a resize: its row (0 when unknown) and the
// screen's height then.
struct CursorBefore {
  int row = 0;
  int screenRows = 0;
};

// After a resize: how many rows the cursor stands below the label's first.
// A terminal that rewraps has moved the label and the entry as one line to
// the new width, the cursor behind the last character; one that cuts lines
// has kept them on their rows and the cursor on its own row, no further
// right than the new last column. The evidence, in order: the cursor's
// column, where the two differ; its row, which a terminal that cuts keeps
// when the height stays, so a row that moved shows a rewrap; what an
// earlier resize showed; what the terminal said it is. Without any, the
// lower guess, so that nothing above the label is ever drawn over.
int rowsBelowLabel(Field& field, const LineEditor& editor, std::string_view label,
                   const CursorAnswer* where, CursorBefore before) {
  const int kept = field.labelRows + editor.row;
  const int keptColumn = std::min(editor.column, field.size.columns);
  LineEditor rewrapped = editor;
  Field moved = field;
  drawLine(moved, rewrapped, label);
  const int reflowed = moved.labelRows + rewrapped.row;
  // Rewrapped so that the last character fills the row, the cursor may
  // have gone on to the start of the row below (tmux puts it there).
  if (rewrapped.wrapPending && where != nullptr && where->column == 1 && keptColumn != 1) {
    field.rewrap = Field::Rewrap::yes;
    return reflowed + 1;
  }
  if (reflowed == kept) return kept;
  const bool asKept = where != nullptr && where->column == keptColumn;
  const bool asReflowed = where != nullptr && where->column == rewrapped.column;
  const bool rowMoved = where != nullptr && before.row > 0 &&
                        before.screenRows == field.size.rows && where->row != before.row;
  if (asKept != asReflowed) {
    field.rewrap = asReflowed ? Field::Rewrap::yes : Field::Rewrap::no;
  } else if (rowMoved) {
    field.rewrap = Field::Rewrap::yes;
  }
  if (field.rewrap != Field::Rewrap::unknown) {
    return field.rewrap == Field::Rewrap::yes ? reflowed : kept;
  }
  if (field.identified != ResizeKind::unknown) {
    return field.identified == ResizeKind::rewraps ? reflowed : kept;
  }
  return std::min(kept, reflowed);
}

// Draws the label and the entry anew, `before` written first, and asks the
// cursor again, so the field's row is where the terminal put it, however the
// screen scrolled. Without an answer the row stays unknown.
CursorAnswer redraw(Keyboard& keyboard, Field& field, LineEditor& editor, std::string_view label,
                    const std::string& before) {
  const std::string screen = before + drawLine(field, editor, label);
  if (!field.cursorControl || field.row == 0) {
    writeMessage(keyboard.console, screen);
    return CursorAnswer{};
  }
  const CursorAnswer drawn = askCursor(keyboard, screen);
  if (drawn.answered) field.row = std::max(1, drawn.row - editor.row);
  return drawn;
}

void followContinue(Keyboard& keyboard, Field& field, LineEditor& editor, std::string_view label);

// The terminal was resized while the prompt waited, by a terminal that
// rewraps its lines or one that cuts them: the terminal is asked where the
// cursor now stands, the label's first row is found from it, and the label
// and the entry are drawn there anew for the new width. A terminal without
// cursor control is left as it is; one that does not answer is taken to
// have done what the lower guess says.
void followResize(Keyboard& keyboard, Field& field, LineEditor& editor, std::string_view label) {
  Console& console = keyboard.console;
  for (;;) {
    // The echo may have scrolled the screen since the field's row was
    // asked: the cursor stands no lower than the last row.
    const int cursorRow = field.size.rows > 0 ? std::min(field.row + editor.row, field.size.rows)
                                              : field.row + editor.row;
    const CursorBefore before{field.row > 0 ? cursorRow : 0, field.size.rows};
    takeSize(console, field);
    if (!field.cursorControl) return;
    CursorAnswer where;
    if (field.row > 0) {
      where = askCursor(keyboard, "");
      if (where.continued) return followContinue(keyboard, field, editor, label);
      if (where.resized) continue;
    }
    // The move up stops at the screen's first row, where a label that
    // scrolled away above it is drawn.
    const int up = rowsBelowLabel(field, editor, label, where.answered ? &where : nullptr, before);
    const CursorAnswer drawn = redraw(keyboard, field, editor, label, cursorRows(-up));
    if (drawn.continued) return followContinue(keyboard, field, editor, label);
    if (!drawn.resized) return;
  }
}

// The program was stopped at the prompt and has been continued in the
// foreground, where the shell has written its own lines meanwhile: the
// label and the entry are drawn again at the start of a fresh line, as they
// stand, and the field's row asked for again.
void followContinue(Keyboard& keyboard, Field& field, LineEditor& editor, std::string_view label) {
  Console& console = keyboard.console;
  takeSize(console, field);
  std::string before = "\r\n";
  if (field.cursorControl && field.row > 0) {
    const CursorAnswer where = askCursor(keyboard, "");
    if (where.answered && where.column == 1) before.clear();
  }
  const CursorAnswer drawn = redraw(keyboard, field, editor, label, before);
  if (drawn.continued) return followContinue(keyboard, field, editor, label);
  if (drawn.resized) followResize(keyboard, field, editor, label);
}

// A refused entry that scrolled the screen: the label and the entry went
// up with it, and the field's row holds what the echo left there or
// nothing. The entry is cleared from the label's first row, where it now
// stands (the screen's first row, when it went further up), and the label
// is drawn there again with an empty field, as before the entry.
void showLabelAgain(Keyboard& keyboard, Field& field, const LineEditor& before,
                    std::string_view label) {
  const int scrolled = rowsScrolled(field, before);
  // Enter left the cursor at the start of the row below the echo's cursor.
  const int cursorRow = field.row + before.row + 1 - scrolled;
  const int labelRow = std::max(1, field.row - field.labelRows - scrolled);
  LineEditor empty = startLine(field.column, field.size.columns, "");
  const CursorAnswer drawn =
      redraw(keyboard, field, empty, label, cursorRows(labelRow - cursorRow));
  if (drawn.continued) return followContinue(keyboard, field, empty, label);
  if (drawn.resized) followResize(keyboard, field, empty, label);
}

LineEditor readLine(Keyboard& keyboard, Field& field, const std::string& recall,
                    std::string_view label) {
  LineEditor editor = startLine(field.column, field.cursorControl ? field.size.columns : 0, recall);
  while (!editor.ended) {
    std::uint8_t key = 0;
    std::string screen;
    switch (nextKey(keyboard, waitsForMore(editor) ? sequenceWaitMilliseconds : -1, key)) {
      case Input::key:
        screen = feedKey(editor, key);
        break;
      case Input::none:
        screen = feedTimeout(editor);
        break;
      case Input::resized:
        followResize(keyboard, field, editor, label);
        break;
      case Input::continued:
        followContinue(keyboard, field, editor, label);
        break;
    }
    if (!screen.empty()) writeMessage(keyboard.console, screen);
  }
  return editor;
}

// The whole typed line split; the name and the extension are cut to their
// limits without splitting a character, the directory is kept whole.
PathParts partsOf(const std::string& line) {
  const PathParts cut = splitPath(line);
  const std::string_view rest = std::string_view(line).substr(cut.directory.size());
  const std::string_view extension = rest.substr(std::min(rest.find('.'), rest.size()));
  return PathParts{cut.directory, wholeCharacters(rest, cut.name.size()),
                   wholeCharacters(extension, cut.extension.size())};
}

}  // namespace

std::string promptForFileName(Console& console, Files& files, std::string_view label) {
  // Whether there is a terminal to type at is known before the label shows.
  if (!console.startKeyboard()) {
    abortProgram(console, "No terminal to type a file name at: give it on the command line.");
  }
  const KeyboardMode keyboardMode{console};
  Keyboard keyboard{console, "", 0, {}};
  Field field = askForField(keyboard, label);
  std::string recall;  // the line entered before, for Ctrl-D and Ctrl-F
  std::optional<LineEditor> before;
  for (;;) {
    if (before && !recall.empty() && rowsScrolled(field, *before) > 0) {
      showLabelAgain(keyboard, field, *before, label);
    } else {
      writeMessage(console, clearField(field, before ? &*before : nullptr));
    }
    before = readLine(keyboard, field, recall, label);
    recall = typedLine(*before);
    if (recall.empty()) continue;
    const PathParts parts = partsOf(recall);
    if (takesNewFile(console, files, parts.directory))
      return parts.directory + parts.name + parts.extension;
  }
}

}  // namespace qz
