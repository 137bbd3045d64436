#include "support/fault_injecting_files.h"

#include <algorithm>
#include <cerrno>

#include "platform/error_numbers.h"

namespace qz {

bool fileServiceNamed(const std::string& name, FileService& service) {
  static const std::map<std::string, FileService> names = {
      {"openDirectory", FileService::openDirectory},
      {"list", FileService::list},
      {"lookAt", FileService::lookAt},
      {"open", FileService::open},
      {"create", FileService::create},
      {"createNew", FileService::createNew},
      {"read", FileService::read},
      {"write", FileService::write},
      {"lock", FileService::lock},
      {"close", FileService::close},
      {"remove", FileService::remove},
  };
  const auto found = names.find(name);
  if (found == names.end()) return false;
  service = found->second;
  return true;
}

const InjectedFault* FaultInjectingFiles::nextCall(FileService service) {
  const int call = ++calls_[service];
  const auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const InjectedFault& f) {
    return f.service == service && f.nthCall == call;
  });
  return fault == faults_.end() ? nullptr : &*fault;
}

DosError FaultInjectingFiles::openDirectory(const std::string& path, FileHandle& directory) {
  if (const InjectedFault* fault = nextCall(FileService::openDirectory)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::search, fault->errnoValue != ENOENT);
  }
  return target().openDirectory(path, directory);
}

DosError FaultInjectingFiles::listDirectory(FileHandle directory, const EntryTaker& take) {
  if (const InjectedFault* fault = nextCall(FileService::list)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::search);
  }
  return target().listDirectory(directory, take);
}

DosError FaultInjectingFiles::lookAt(FileHandle directory, const std::string& name,
                                     bool followLinks, FileStatus& status) {
  if (const InjectedFault* fault = nextCall(FileService::lookAt)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::search);
  }
  return target().lookAt(directory, name, followLinks, status);
}

DosError FaultInjectingFiles::openForReading(FileHandle directory, const std::string& name,
                                             FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::open)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::open);
  }
  return target().openForReading(directory, name, handle);
}

DosError FaultInjectingFiles::openForWriting(FileHandle directory, const std::string& name,
                                             bool createOnly, bool followLinks,
                                             FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::create)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::create);
  }
  return target().openForWriting(directory, name, createOnly, followLinks, handle);
}

DosError FaultInjectingFiles::createNewFile(const std::string& path, FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::createNew)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::create);
  }
  return target().createNewFile(path, handle);
}

LockOutcome FaultInjectingFiles::lockFile(FileHandle handle, LockMode mode) {
  if (const InjectedFault* fault = nextCall(FileService::lock)) {
    return lockOutcome(fault->errnoValue);
  }
  return target().lockFile(handle, mode);
}

DosError FaultInjectingFiles::readFile(FileHandle handle, std::uint8_t* buffer,
                                       std::size_t capacity, std::size_t& got) {
  got = 0;
  if (const InjectedFault* fault = nextCall(FileService::read)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::read);
  }
  return target().readFile(handle, buffer, capacity, got);
}

// A failing write: the device takes `accepted` bytes, then refuses the
// rest. As with a real short write, any bytes taken make it a disk write
// error whatever the device said about the rest.
DosError FaultInjectingFiles::writeFile(FileHandle handle, const std::uint8_t* data,
                                        std::size_t size, std::size_t& accepted) {
  accepted = 0;
  const InjectedFault* fault = nextCall(FileService::write);
  if (fault == nullptr) return target().writeFile(handle, data, size, accepted);
  const std::size_t taken = std::min(size, fault->accepted);
  if (taken > 0) {
    const DosError error = target().writeFile(handle, data, taken, accepted);
    return error != DosError::noError ? error : DosError::diskFull;
  }
  return dosErrorNumber(fault->errnoValue, IoOperation::write);
}

// The handle is released even when the close fails, as on Linux.
DosError FaultInjectingFiles::closeFile(FileHandle handle) {
  const InjectedFault* fault = nextCall(FileService::close);
  const DosError error = target().closeFile(handle);
  return fault != nullptr ? dosErrorNumber(fault->errnoValue, IoOperation::close) : error;
}

DosError FaultInjectingFiles::deleteFile(const std::string& path) {
  if (const InjectedFault* fault = nextCall(FileService::remove)) {
    return dosErrorNumber(fault->errnoValue, IoOperation::remove);
  }
  return target().deleteFile(path);
}

}  // namespace qz
