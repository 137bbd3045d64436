// Every converter this project builds, by its profile: the one list that the
// fault runner, the fuzzer and the golden-file tests go through. A new
// converter adds its profile here and its qz_add_converter line to the build.
#pragma once

#include <array>
#include <string_view>

#include "run/conversion_profile.h"
#include "ventura/qztovp_profile.h"
#include "versionmaps/version_profiles.h"

namespace qz {

// In the order the fuzzer's inputs number them: a new program goes last.
inline constexpr std::array programProfiles{
    &q1to5Profile,
    &q5to1Profile,
    &qztovpProfile,
};

// The profile of the program called `name`, as typed or as its lower-case
// command; nullptr for a name that is none of them.
const ConversionProfile* profileNamed(std::string_view name);

}  // namespace qz
