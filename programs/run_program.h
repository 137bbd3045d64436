// What every converter's main does: the platform's services for one profile.
#pragma once

#include "run/conversion_profile.h"

namespace qz {

int runProgram(const ConversionProfile& profile, int argc, char** argv);

}  // namespace qz
