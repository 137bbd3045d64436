// The three standard streams as the program found them. A stream that was
// closed at the start would be the number the next open takes, so a
// document or the terminal could end up as the data or the report.
#pragma once

namespace qz {

struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens lands on one of them, and tells which were.
// Called first thing in main, before the console opens the terminal.
ClosedStandardStreams openClosedStandardStreams();

}  // namespace qz
