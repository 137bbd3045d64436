// The numbers a run ends with: the DOS error numbers that the file services
// return and the run-time error report carries, the exit statuses of the
// other ways a run ends, and the translation of errno values into the DOS
// numbers and into what an attempt to lock a file found.
#pragma once

namespace qz {

// A DOS error number; noError is success. Scoped, so that every test of one
// names the error it means (`error != DosError::noError`); numberOf gives
// the number that the report shows and the exit status carries.
enum class DosError : int {
  noError = 0,
  fileNotFound = 2,
  pathNotFound = 3,
  tooManyOpenFiles = 4,
  accessDenied = 5,
  invalidHandle = 6,
  insufficientMemory = 8,
  noMoreFiles = 18,  // the search has nothing (more) to yield
  fileExists = 80,
  // DOS's "disk write error": a write took fewer bytes than it was handed,
  // as on a full disk (a quota or the file-size limit too).
  diskFull = 101,
  writeProtected = 150,
  driveNotReady = 152,
  writeFault = 160,
  readFault = 161,
  generalFailure = 162,
};

// The number of `error`: a run-time error ends the program with it as the
// exit status.
constexpr int numberOf(DosError error) { return static_cast<int>(error); }

// How a run ends when it is not a run-time error: one name for each status.
enum ExitStatus : int {
  normalEnd = 0,  // every file converted, or the usage or an answer shown
  // The run did not do what was asked, and no file operation failed: a
  // problem with what the user asked for ("Program aborted."), an argument
  // that starts with "-" and names no option, an answer to --help or
  // --version that could not be written, the prompt's terminal gone away.
  runFailed = 1,
  userBreak = 255,  // Ctrl-C
};

enum class IoOperation { open, create, read, write, close, remove, search };

// Maps `errnoValue`, raised by `operation`, to its DOS error number.
// `directoryExists` tells whether the directory of the path named exists;
// it turns ENOENT into "path not found" (3) instead of "file not found" (2).
DosError dosErrorNumber(int errnoValue, IoOperation operation, bool directoryExists = true);

// What an attempt to lock an open file found: the lock taken, another open
// of the file holding a lock that excludes it, or a file or file system
// that has no locks (ENOLCK, EOPNOTSUPP, or any other failure).
enum class LockOutcome { taken, heldByAnother, notSupported };

// Maps `errnoValue` of a lock attempt (0 when it succeeded) to its outcome.
LockOutcome lockOutcome(int errnoValue);

}  // namespace qz
