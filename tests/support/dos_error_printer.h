// How a test shows a DosError: a failed EXPECT_EQ(error, DosError::...)
// prints the error's name and number instead of its bytes. Include it in
// every test file that compares DosErrors, so that all of them print alike.
#pragma once

#include <ostream>

#include "platform/error_numbers.h"

namespace qz {

inline const char* dosErrorName(DosError error) {
  switch (error) {
    case DosError::noError:
      return "noError";
    case DosError::fileNotFound:
      return "fileNotFound";
    case DosError::pathNotFound:
      return "pathNotFound";
    case DosError::tooManyOpenFiles:
      return "tooManyOpenFiles";
    case DosError::accessDenied:
      return "accessDenied";
    case DosError::invalidHandle:
      return "invalidHandle";
    case DosError::insufficientMemory:
      return "insufficientMemory";
    case DosError::noMoreFiles:
      return "noMoreFiles";
    case DosError::fileExists:
      return "fileExists";
    case DosError::diskFull:
      return "diskFull";
    case DosError::writeProtected:
      return "writeProtected";
    case DosError::driveNotReady:
      return "driveNotReady";
    case DosError::writeFault:
      return "writeFault";
    case DosError::readFault:
      return "readFault";
    case DosError::generalFailure:
      return "generalFailure";
  }
  return "an unnamed error";
}

// Found by GoogleTest through the argument's namespace.
inline void PrintTo(DosError error, std::ostream* out) {
  *out << dosErrorName(error) << " (" << numberOf(error) << ")";
}

}  // namespace qz
