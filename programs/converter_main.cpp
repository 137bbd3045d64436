// The main of every converter, built once per program with QZ_PROFILE naming
// its profile (qz_add_converter in cmake/converters.cmake). The profile is
// declared here rather than through its layer's header, so that this one
// source serves the programs of every layer.
#include "programs/run_program.h"

namespace qz {
extern const ConversionProfile QZ_PROFILE;
}  // namespace qz

int main(int argc, char** argv) { return qz::runProgram(qz::QZ_PROFILE, argc, argv); }
