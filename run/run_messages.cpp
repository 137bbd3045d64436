/*
 * Writes the run's texts and ends the run early by throwing ProgramEnd. Messages pass through
 * writeMessage, which looks for a break only once the text is out; the run-time error report
 * bypasses it, so a pending break can't replace the error number as the exit status.
 */
#include "run/run_messages.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/error_numbers.h"

namespace qz {

void writeMessage(Console& console, std::string_view text) {
  console.writeConsole(text);
  actOnBreak(console);
}

void actOnBreak(Console& console) {
  if (console.takeBreak()) {
    console.writeBreak();
    throw ProgramEnd{ExitStatus::userBreak};
  }
}

void writeMessageLine(Console& console, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  writeMessage(console, line);
}

void abortProgram(Console& console, std::string_view message) {
  // A break pending after either line throws first, so the status is then 255 instead of 1.
  writeMessageLine(console, message);
  writeMessageLine(console, "Program aborted.");
  throw ProgramEnd{ExitStatus::runFailed};
}

namespace {

// The report in a buffer of the caller's: writing it allocates nothing,
// so that it can report a failed allocation.
struct ReportText {
  // Fits the longest report: 41 characters with a 32-bit number of eleven characters, plus the
  // null.
  char text[48];
};

ReportText reportText(int number, CheckSite site) {
  const auto location = static_cast<std::uint32_t>(site);
  ReportText report{};
  std::snprintf(report.text, sizeof report.text, "Runtime error %03d at %04X:%04X.\r\n", number,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFF));
  return report;
}

}  // namespace

std::string runtimeErrorReport(int number, CheckSite site) { return reportText(number, site).text; }

void writeRuntimeErrorReport(Console& console, DosError error, CheckSite site) {
  console.writeStandardOutput(reportText(numberOf(error), site).text);
}

void failWithRuntimeError(Console& console, DosError error, CheckSite site) {
  writeRuntimeErrorReport(console, error, site);
  throw ProgramEnd{numberOf(error)};
}

}  // namespace qz
