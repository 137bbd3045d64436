// The run's messages: its writes to the console with the break check behind
// each, and the two ways a run ends early (a problem with what the user
// asked for, the run-time error report). The file names in them are shown
// through shownText (run/display_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"

namespace qz {

class Console;

// Thrown to end the program on the spot; main returns `status`.
struct ProgramEnd {
  int status;
};

// Where a failed file operation was checked. Printed after " at " in the
// run-time error report as XXXX:XXXX (high and low 16 bits), one value per
// place so a report tells where it came from.
enum class CheckSite : std::uint32_t {
  openInput = 0x0001'0010,
  createOutput = 0x0001'0020,
  readInput = 0x0001'0030,
  writeOutput = 0x0001'0040,
  closeInput = 0x0001'0050,
  flushOutput = 0x0001'0060,
  closeOutput = 0x0001'0070,
  setOutputDate = 0x0001'0080,  // --keep-date
  searchInputs = 0x0001'0090,   // reading a directory or looking at a match
  deleteProbe = 0x0002'0010,
  allocateMemory = 0x0003'0010,  // any allocation of the run
};

// Writes text to the console (Console::writeConsole), then acts on a
// pending break: "^C", a line end, and the program ends with status 255.
void writeMessage(Console& console, std::string_view text);
// The same for a whole line: `text` and CR LF.
void writeMessageLine(Console& console, std::string_view text);
// Acts on a pending break as writeMessage does, writing nothing else.
void actOnBreak(Console& console);

// A problem with what the user asked for: writes `message` and "Program
// aborted.", and the program ends with status 1.
[[noreturn]] void abortProgram(Console& console, std::string_view message);

// "Runtime error NNN at XXXX:XXXX." with CR LF.
std::string runtimeErrorReport(int number, CheckSite site);

// Writes the run-time error report to standard output, allocating nothing.
void writeRuntimeErrorReport(Console& console, DosError error, CheckSite site);

// Writes the run-time error report to standard output and ends the program
// with the error number as its status.
[[noreturn]] void failWithRuntimeError(Console& console, DosError error, CheckSite site);

}  // namespace qz
