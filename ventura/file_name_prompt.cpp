#include "ventura/file_name_prompt.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/system.h"
#include "run/console.h"
#include "run/split_path.h"
#include "ventura/cursor_reply.h"
#include "ventura/line_editor.h"

namespace {

// Both cursor reports together; a terminal that has not answered by then
// never will.
constexpr int replyWaitMilliseconds = 1000;
// How long a lone Esc or the first bytes of a character wait for the rest:
// a terminal sends a key's sequence at once, a person takes longer.
constexpr int sequenceWaitMilliseconds = 75;
constexpr int lastFieldColumn = 79;  // column 80 is never cleared
constexpr std::size_t lineLimit = 79;
// "f f", then "f f~1" to "f f~999": enough that files left under these
// names by other programs cannot shut a directory out.
constexpr int probeNames = 1000;
constexpr const char* saveCursor = "\x1B" "7";
constexpr const char* restoreCursor = "\x1B" "8";

// Where the name is typed. A terminal that does not report the cursor is
// taken to have it where "Input filename : " on a fresh line leaves it,
// column 18; that spot is saved in the terminal (ESC 7) and every placement
// starts from it (ESC 8), so the field stays on the same screen row as a
// reported one would, even after the screen scrolled.
struct Field {
  int column = 18;
  int row = 0;  // from 1; 0 when unknown
  int width = 80;
};

// Gives the terminal its run mode back however the prompt is left.
struct KeyboardMode {
  System& system;
  ~KeyboardMode() { system.stopKeyboard(); }
};

struct Keyboard {
  System& system;
  std::string early;  // keys typed while the cursor was asked for, taken first
  std::size_t next = 0;
};

// Waits up to `timeout` milliseconds (negative: for ever) for a key; false
// when none came. A terminal that has gone will never bring one.
bool readKey(System& system, int timeout, std::uint8_t& key) {
  for (;;) {
    switch (system.readKey(timeout, key)) {
      case KeyRead::key:
        return true;
      case KeyRead::timeout:
        return false;
      case KeyRead::interrupted:
        writeConsole(system, "");  // shows "^C" and ends the program
        break;
      case KeyRead::closed:
        throw ProgramEnd{ExitStatus::terminalHungUp};
    }
  }
}

bool nextKey(Keyboard& keyboard, int timeout, std::uint8_t& key) {
  if (keyboard.next < keyboard.early.size()) {
    key = static_cast<std::uint8_t>(keyboard.early[keyboard.next++]);
    return true;
  }
  return readKey(keyboard.system, timeout, key);
}

// Asks the terminal where the cursor stands, then, from the far right of
// the row, how wide the screen is. Keys typed meanwhile go to `early`.
Field askForField(System& system, std::string& early) {
  writeConsole(system, std::string(saveCursor) + "\x1B[6n\x1B[999C\x1B[6n");
  Field field;
  std::string bytes;
  int replies = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(replyWaitMilliseconds);
  while (replies < 2) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    std::uint8_t key = 0;
    if (left <= 0 || !readKey(system, static_cast<int>(left), key)) break;
    bytes += static_cast<char>(key);
    const CursorReplyScan scan = scanCursorReply(bytes);
    if (scan.outcome != CursorReplyScan::Outcome::reply) continue;
    early += scan.keys;
    bytes.clear();
    if (++replies == 1) {
      field.row = scan.row;
      field.column = scan.column;
    } else {
      field.width = scan.column;
    }
  }
  early += bytes;
  return field;
}

std::string placeCursor(const Field& field, int column) {
  if (field.row > 0) return "\x1B[" + std::to_string(field.row) + ";" + std::to_string(column) + "H";
  const int right = column - field.column;
  const std::string saved(restoreCursor);
  return right > 0 ? saved + "\x1B[" + std::to_string(right) + "C" : saved;
}

// Blanks the field from column 79 back to its start and leaves the cursor
// there.
std::string clearField(const Field& field) {
  std::string screen;
  for (int column = lastFieldColumn; column >= field.column; --column) {
    screen += placeCursor(field, column) + " ";
  }
  return screen + placeCursor(field, field.column);
}

LineEditor readLine(Keyboard& keyboard, const Field& field, const std::string& recall) {
  LineEditor editor = startLine(field.column, field.width, recall);
  while (!editor.ended) {
    std::uint8_t key = 0;
    const bool got = nextKey(keyboard, waitsForMore(editor) ? sequenceWaitMilliseconds : -1, key);
    const std::string screen = got ? feedKey(editor, key) : feedTimeout(editor);
    if (!screen.empty()) writeConsole(keyboard.system, screen);
  }
  return editor;
}

// The typed line cut to 79 bytes and split; each part is cut to its limit
// without splitting a character.
PathParts partsOf(const std::string& typed) {
  const std::string line = wholeCharacters(typed, lineLimit);
  const PathParts cut = splitPath(line);
  const std::string_view rest = std::string_view(line).substr(directoryPart(line).size());
  const std::string_view extension = rest.substr(std::min(rest.find('.'), rest.size()));
  return PathParts{wholeCharacters(line, cut.directory.size()),
                   wholeCharacters(rest, cut.name.size()),
                   wholeCharacters(extension, cut.extension.size())};
}

// Whether `directory` takes a new file: one is created there under a name
// that no file has, closed and deleted again, so nothing is disturbed and
// nothing is left behind.
bool takesNewFile(System& system, const std::string& directory) {
  std::string probe = directory + "f f";
  FileHandle handle = -1;
  int error = system.createNewFile(probe, handle);
  for (int n = 1; error == DosError::fileExists && n < probeNames; ++n) {
    probe = directory + "f f~" + std::to_string(n);
    error = system.createNewFile(probe, handle);
  }
  if (error != 0) return false;
  if (system.closeFile(handle) != 0) {
    system.deleteFile(probe);  // the directory is refused either way
    return false;
  }
  error = system.deleteFile(probe);
  if (error != 0) failWithRuntimeError(system, error, CheckSite::deleteProbe);
  return true;
}

}  // namespace

std::string promptForFileName(System& system) {
  if (!system.startKeyboard()) {
    writeConsoleLine(system, "");
    abortProgram(system, "No terminal to type a file name at: give it on the command line.");
  }
  const KeyboardMode keyboardMode{system};
  Keyboard keyboard{system, "", 0};
  const Field field = askForField(system, keyboard.early);
  std::string recall;  // the line entered before, for Ctrl-D and Ctrl-F
  for (;;) {
    writeConsole(system, clearField(field));
    const LineEditor editor = readLine(keyboard, field, recall);
    recall = finishLine(editor);
    if (recall.empty()) continue;
    const PathParts parts = partsOf(recall);
    if (takesNewFile(system, parts.directory)) return parts.directory + parts.name + parts.extension;
  }
}
