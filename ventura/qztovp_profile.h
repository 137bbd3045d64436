// The profile of the Ventura Publisher exporter.
#pragma once

#include "run/conversion_profile.h"

namespace qz {

extern const ConversionProfile qztovpProfile;

}  // namespace qz
