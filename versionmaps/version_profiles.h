// The profiles of the two version converters.
#pragma once

#include "run/conversion_profile.h"

namespace qz {

extern const ConversionProfile q1to5Profile;
extern const ConversionProfile q5to1Profile;

}  // namespace qz
