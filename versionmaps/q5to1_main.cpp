#include <clocale>

#include "platform/posix_console.h"
#include "platform/posix_files.h"
#include "platform/standard_streams.h"
#include "run/run_conversion.h"
#include "versionmaps/version_profiles.h"

int main(int argc, char** argv) {
  const ClosedStandardStreams closed = openClosedStandardStreams();
  // Names are shown in the characters of the terminal's encoding (run/display_text.h).
  std::setlocale(LC_CTYPE, "");
  PosixConsole console(closed);
  PosixFiles files(closed);
  return runConversion(q5to1Profile, argc, argv, console, files);
}
