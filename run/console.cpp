/*
 * Console text goes out through writeConsole, which checks for a break after each write, and a run
 * ends early by throwing ProgramEnd with its exit status.
 */
#include "run/console.h"

#include <cstdio>

#include "platform/system.h"
#include "run/display_text.h"

void writeConsole(System& system, std::string_view text) {
  system.writeConsole(text);
  if (system.takeBreak()) {
    system.writeConsole("^C\r\n");
    throw ProgramEnd{ExitStatus::userBreak};
  }
}

void writeConsoleLine(System& system, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  writeConsole(system, line);
}

void abortProgram(System& system, std::string_view message) {
  writeConsoleLine(system, message);
  writeConsoleLine(system, "Program aborted.");
  throw ProgramEnd{ExitStatus::programAborted};
}

std::string printableName(std::string_view name) { return shownText(name); }

std::string runtimeErrorReport(int number, CheckSite site) {
  const auto location = static_cast<std::uint32_t>(site);
  // With a 32-bit number the longest report takes 42 bytes, NUL included.
  char report[48];
  // Number 5 at site 0x00012345 gives "Runtime error 005 at 0001:2345."
  std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", number,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
  return report;
}

void failWithRuntimeError(System& system, int number, CheckSite site) {
  // Bypasses writeConsole, so a pending break cannot replace the error number as exit status.
  system.writeStandardOutput(runtimeErrorReport(number, site));
  throw ProgramEnd{number};
}
