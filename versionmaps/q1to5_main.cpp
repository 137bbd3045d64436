/*
 * Hands the arguments after the program name to runConversion and exits with its result.
 */
#include <string>
#include <vector>

#include "platform/posix_system.h"
#include "run/run_conversion.h"
#include "versionmaps/version_profiles.h"

int main(int argc, char** argv) {
  PosixSystem system;
  return runConversion(q1to5Profile, std::vector<std::string>(argv + 1, argv + argc), system);
}
