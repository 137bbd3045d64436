// The profile of the Ventura Publisher exporter.
#pragma once

#include "run/conversion_profile.h"

extern const ConversionProfile qztovpProfile;
