#include "programs/run_program.h"

#include <clocale>

#include "platform/posix_console.h"
#include "platform/posix_files.h"
#include "platform/standard_streams.h"
#include "run/run_conversion.h"

namespace qz {

int runProgram(const ConversionProfile& profile, int argc, char** argv) {
  const ClosedStandardStreams closed = openClosedStandardStreams();
  // Names are shown in the characters of the terminal's encoding (run/display_text.h).
  std::setlocale(LC_CTYPE, "");
  PosixConsole console(closed);
  PosixFiles files(closed);
  return runConversion(profile, argc, argv, console, files);
}

}  // namespace qz
