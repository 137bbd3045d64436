#include <clocale>

#include "platform/posix_console.h"
#include "platform/posix_files.h"
#include "platform/standard_streams.h"
#include "run/run_conversion.h"
#include "versionmaps/version_profiles.h"

int main(int argc, char** argv) {
  const qz::ClosedStandardStreams closed = qz::openClosedStandardStreams();
  // Names are shown in the characters of the terminal's encoding (run/display_text.h).
  std::setlocale(LC_CTYPE, "");
  qz::PosixConsole console(closed);
  qz::PosixFiles files(closed);
  return qz::runConversion(qz::q5to1Profile, argc, argv, console, files);
}
