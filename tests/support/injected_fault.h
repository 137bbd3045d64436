// The one way the tests say "fail this call with that error": the file
// service, which of its calls in the run (counted from 1), the errno value
// the system would have given and, for a write, the bytes it takes first.
// The in-memory FakeSystem and the real-run FaultInjectingFiles both take
// these and both turn the errno value into its DOS number through the
// platform's own table, so a fault reads the same in either kind of test.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/error_numbers.h"

namespace qz {

enum class FileService {
  openDirectory,
  list,
  lookAt,
  open,
  create,
  createNew,
  read,
  write,
  setDate,
  lock,
  close,
  remove
};

struct InjectedFault {
  FileService service = FileService::openDirectory;
  int nthCall = 0;  // 1 for the first call of that service in the run
  int errnoValue = 0;
  std::size_t accepted = 0;  // for a write: bytes that reach the file before it fails
};

// The name of a service as qz_fault_run takes it and its trace writes it.
inline const char* fileServiceName(FileService service) {
  switch (service) {
    case FileService::openDirectory:
      return "openDirectory";
    case FileService::list:
      return "list";
    case FileService::lookAt:
      return "lookAt";
    case FileService::open:
      return "open";
    case FileService::create:
      return "create";
    case FileService::createNew:
      return "createNew";
    case FileService::read:
      return "read";
    case FileService::write:
      return "write";
    case FileService::setDate:
      return "setDate";
    case FileService::lock:
      return "lock";
    case FileService::close:
      return "close";
    case FileService::remove:
      return "remove";
  }
  return "";
}

// "write" -> FileService::write; false for a name that is none.
inline bool fileServiceNamed(const std::string& name, FileService& service) {
  for (int each = 0; each <= static_cast<int>(FileService::remove); ++each) {
    if (name == fileServiceName(static_cast<FileService>(each))) {
      service = static_cast<FileService>(each);
      return true;
    }
  }
  return false;
}

// The operation whose row of the platform's table gives a service's DOS
// number: a look or a listing fails as a search does, a new date as a
// write. (A lock has no DOS number: its errno value becomes what the
// attempt found, through lockOutcome.)
inline IoOperation ioOperationOf(FileService service) {
  switch (service) {
    case FileService::openDirectory:
    case FileService::list:
    case FileService::lookAt:
      return IoOperation::search;
    case FileService::open:
      return IoOperation::open;
    case FileService::create:
    case FileService::createNew:
      return IoOperation::create;
    case FileService::read:
      return IoOperation::read;
    case FileService::write:
    case FileService::setDate:
    case FileService::lock:
      return IoOperation::write;
    case FileService::close:
      return IoOperation::close;
    case FileService::remove:
      return IoOperation::remove;
  }
  return IoOperation::open;
}

// The DOS number that `fault` gives: a failing directory open with ENOENT
// is a path not found, as the real one is; a write that took some bytes is
// a full disk (101) whatever the device said about the rest.
inline DosError injectedError(const InjectedFault& fault, std::size_t taken = 0) {
  if (fault.service == FileService::write && taken > 0) return DosError::diskFull;
  return dosErrorNumber(fault.errnoValue, ioOperationOf(fault.service),
                        fault.service != FileService::openDirectory || fault.errnoValue != ENOENT);
}

}  // namespace qz
