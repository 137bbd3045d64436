/*
 * Passes the command-line arguments, without the program name, to runConversion and returns its
 * result.
 */
#include <string>
#include <vector>

#include "platform/posix_system.h"
#include "run/run_conversion.h"
#include "ventura/qztovp_profile.h"

int main(int argc, char** argv) {
  PosixSystem system;
  return runConversion(qztovpProfile, std::vector<std::string>(argv + 1, argv + argc), system);
}
