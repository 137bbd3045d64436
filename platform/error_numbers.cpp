#include "platform/error_numbers.h"

#include <cerrno>

int dosErrorNumber(int errnoValue, IoOperation operation, bool directoryExists) {
  switch (errnoValue) {
    case 0:
      return 0;
    case ENOENT:
      return directoryExists ? 2 : 3;  // file not found : path not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;  // access denied
    case EBADF:
      return 6;  // invalid handle
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskWriteError;
    case EEXIST:
      return 80;  // file exists
    case EROFS:
      return 150;  // disk write-protected
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EIO:
      // A failing device: a read fault where the operation reads the disk,
      // a write fault where it writes to it.
      switch (operation) {
        case IoOperation::open:
        case IoOperation::read:
        case IoOperation::search:
          return 161;
        case IoOperation::create:
        case IoOperation::write:
        case IoOperation::close:
        case IoOperation::remove:
          return 160;
      }
      return 162;
    default:
      return 162;  // general failure
  }
}
