// The whole life of one program run, shared by the three converters.
#pragma once

#include <string>
#include <vector>

#include "run/conversion_profile.h"

namespace qz {

class Console;
class Files;

// Takes the options (see command_line.h), writes the banner, takes each
// argument after them in turn as a pattern (or, without one, carries out the
// profile's no-argument action), converts every matching file into the
// current directory, or standard input to standard output for "-", and
// returns the exit status: 0 at a normal end or after the usage text, 1
// after a failed search or a refused input, 255 after a user's break, or
// the error number of a failed file operation.
int runConversion(const ConversionProfile& profile, const std::vector<std::string>& arguments,
                  Console& console, Files& files);
// The same for a program's own arguments, copied under the same guard: a
// failed allocation is the run-time error report for insufficient memory,
// however early.
int runConversion(const ConversionProfile& profile, int argc, const char* const* argv,
                  Console& console, Files& files);

}  // namespace qz
