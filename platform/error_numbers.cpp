/*
 * Translates errno values handed in as arguments and never reads errno itself, so a caller must
 * capture the value before another call can overwrite it.
 */
#include "platform/error_numbers.h"

#include <cerrno>

namespace qz {

DosError dosErrorNumber(int errnoValue, IoOperation operation, bool directoryExists) {
  switch (errnoValue) {
    case 0:
      return DosError::noError;
    case ENOENT:
      // A caller that leaves directoryExists at its default gets 2 here, never 3.
      return directoryExists ? DosError::fileNotFound : DosError::pathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::pathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return DosError::accessDenied;
    case EBADF:
      return DosError::invalidHandle;
    case ENOMEM:  // the kernel's memory, or the C library's (opendir)
      return DosError::insufficientMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::diskFull;
    case EEXIST:
      return DosError::fileExists;
    case EROFS:
      return DosError::writeProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DosError::driveNotReady;
    // The only errno for which `operation` matters: EIO gives 161 from a read but 160 from a
    // close.
    case EIO:
      // A failing device: a read fault where the operation reads the disk,
      // a write fault where it writes to it.
      switch (operation) {
        case IoOperation::open:
        case IoOperation::read:
        case IoOperation::search:
          return DosError::readFault;
        case IoOperation::create:
        case IoOperation::write:
        case IoOperation::close:
        case IoOperation::remove:
          return DosError::writeFault;
      }
      // Reached only by a value outside the enumerators; with no default above, compilers can warn
      // when a new IoOperation lacks a case.
      return DosError::generalFailure;
    default:
      return DosError::generalFailure;
  }
}

LockOutcome lockOutcome(int errnoValue) {
  if (errnoValue == 0) return LockOutcome::taken;
  // EINTR would come out as notSupported, so an interrupted attempt has to be repeated before its
  // errno gets here.
  return errnoValue == EWOULDBLOCK ? LockOutcome::heldByAnother : LockOutcome::notSupported;
}

}  // namespace qz
