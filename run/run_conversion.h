// The whole life of one program run, shared by the three converters.
#pragma once

#include <string>
#include <vector>

#include "run/conversion_profile.h"

class System;

// Writes the banner, takes the pattern from the first argument (or the
// profile's no-argument action), converts every matching file into the
// current directory and returns the exit status: 0 at a normal end or after
// the usage text, 1 after a failed search or a refused input, 255 after a
// user's break, or the error number of a failed file operation.
int runConversion(const ConversionProfile& profile, const std::vector<std::string>& arguments,
                  System& system);
