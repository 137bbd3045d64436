/*
 * Forwards file calls to a target and makes chosen ones fail, so that a program meets disk errors
 * at exact points. The calls here first go through one counter, which numbers them by service,
 * writes a trace line when a trace is set and looks for a fault planned for that number. With no
 * fault, the call reaches the target unchanged. Opens that succeed record the handle's name and a
 * byte offset, which later calls on that handle use for their trace lines until the close drops
 * them.
 */
#include "support/fault_injecting_files.h"

#include <algorithm>

#include "platform/error_numbers.h"

namespace qz {

// Counts from 1 and separately for each service, over all files together: a fault with nthCall 3
// for reads strikes the third read, whichever handle it is on. The name and offset go only into
// the trace and never decide whether a fault strikes. The result points into faults_, so that list
// must not change while a caller uses it.
const InjectedFault* FaultInjectingFiles::nextCall(FileService service, const std::string& name,
                                                   std::size_t offset) {
  const int call = ++calls_[service];
  const auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const InjectedFault& f) {
    return f.service == service && f.nthCall == call;
  });
  const bool strikes = fault != faults_.end();
  if (trace_ != nullptr) {
    std::fprintf(trace_, "%s\t%d\t%s\t%s\t%zu\n", fileServiceName(service), call, name.c_str(),
                 strikes ? "struck" : "passed", offset);
    // Flushed line by line, so the trace is complete up to the last call even if the program is
    // killed or aborts.
    std::fflush(trace_);
  }
  return strikes ? &*fault : nullptr;
}

std::string FaultInjectingFiles::nameOf(FileHandle handle) const {
  if (handle == currentDirectory) return ".";
  const auto found = open_.find(handle);
  return found == open_.end() ? "?" : found->second.name;
}

DosError FaultInjectingFiles::opened(DosError error, FileHandle handle, const std::string& name) {
  // After a failure the handle may hold nothing meaningful, so only a success is recorded. A
  // reused handle number overwrites its old entry and starts again at offset 0.
  if (error == DosError::noError) open_[handle] = OpenFile{name, 0};
  return error;
}

DosError FaultInjectingFiles::openDirectory(const std::string& path, FileHandle& directory) {
  const std::string name = path.empty() ? "." : path;
  if (const InjectedFault* fault = nextCall(FileService::openDirectory, name)) {
    return injectedError(*fault);
  }
  const DosError error = target().openDirectory(path, directory);
  return opened(error, directory, name);
}

DosError FaultInjectingFiles::listDirectory(FileHandle directory, const EntryTaker& take) {
  if (const InjectedFault* fault = nextCall(FileService::list, nameOf(directory))) {
    return injectedError(*fault);
  }
  return target().listDirectory(directory, take);
}

DosError FaultInjectingFiles::lookAt(FileHandle directory, const std::string& name,
                                     bool followLinks, FileStatus& status) {
  if (const InjectedFault* fault = nextCall(FileService::lookAt, name)) {
    return injectedError(*fault);
  }
  return target().lookAt(directory, name, followLinks, status);
}

DosError FaultInjectingFiles::openForReading(FileHandle directory, const std::string& name,
                                             FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::open, name)) {
    return injectedError(*fault);
  }
  const DosError error = target().openForReading(directory, name, handle);
  return opened(error, handle, name);
}

DosError FaultInjectingFiles::openForWriting(FileHandle directory, const std::string& name,
                                             bool createOnly, bool followLinks,
                                             FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::create, name)) {
    return injectedError(*fault);
  }
  const DosError error = target().openForWriting(directory, name, createOnly, followLinks, handle);
  return opened(error, handle, name);
}

DosError FaultInjectingFiles::createNewFile(const std::string& path, FileHandle& handle) {
  if (const InjectedFault* fault = nextCall(FileService::createNew, path)) {
    return injectedError(*fault);
  }
  const DosError error = target().createNewFile(path, handle);
  return opened(error, handle, path);
}

LockOutcome FaultInjectingFiles::lockFile(FileHandle handle, LockMode mode) {
  if (const InjectedFault* fault = nextCall(FileService::lock, nameOf(handle))) {
    // Locks report a LockOutcome rather than a DosError, so the fault's errno value is translated
    // directly.
    return lockOutcome(fault->errnoValue);
  }
  return target().lockFile(handle, mode);
}

DosError FaultInjectingFiles::setModificationTime(FileHandle handle, const FileTime& time) {
  if (const InjectedFault* fault = nextCall(FileService::setDate, nameOf(handle))) {
    return injectedError(*fault);
  }
  return target().setModificationTime(handle, time);
}

DosError FaultInjectingFiles::readFile(FileHandle handle, std::uint8_t* buffer,
                                       std::size_t capacity, std::size_t& got) {
  // Set before the fault check, so an injected failure reports zero bytes read.
  got = 0;
  OpenFile& file = open_[handle];
  if (const InjectedFault* fault = nextCall(FileService::read, file.name, file.offset)) {
    return injectedError(*fault);
  }
  const DosError error = target().readFile(handle, buffer, capacity, got);
  // The trace shows the offset where a call begins: after reads of 512 and 100 bytes, the next
  // read is traced at 612.
  file.offset += got;
  return error;
}

// A failing write: the device takes `accepted` bytes, then refuses the
// rest. As with a real short write, any bytes taken make it a disk write
// error whatever the device said about the rest.
DosError FaultInjectingFiles::writeFile(FileHandle handle, const std::uint8_t* data,
                                        std::size_t size, std::size_t& accepted) {
  accepted = 0;
  OpenFile& file = open_[handle];
  const InjectedFault* fault = nextCall(FileService::write, file.name, file.offset);
  if (fault == nullptr) {
    const DosError error = target().writeFile(handle, data, size, accepted);
    file.offset += accepted;
    return error;
  }
  // With size 512 and a fault that accepts 100, the target really receives the first 100 bytes and
  // the caller sees accepted as 100 beside the error. A fault that accepts 0 never reaches the
  // target, and one that accepts more than size is capped at size but still fails.
  const std::size_t taken = std::min(size, fault->accepted);
  if (taken > 0) {
    if (const DosError error = target().writeFile(handle, data, taken, accepted);
        error != DosError::noError)
      return error;
  }
  return injectedError(*fault, taken);
}

// The handle is released even when the close fails, as on Linux.
DosError FaultInjectingFiles::closeFile(FileHandle handle) {
  // The name has to be looked up before the erase, or the trace would show "?".
  const InjectedFault* fault = nextCall(FileService::close, nameOf(handle));
  open_.erase(handle);
  // The target is closed even when a fault strikes, so no real handle leaks; the injected error
  // then replaces the target's own result.
  const DosError error = target().closeFile(handle);
  return fault != nullptr ? injectedError(*fault) : error;
}

DosError FaultInjectingFiles::deleteFile(const std::string& path) {
  if (const InjectedFault* fault = nextCall(FileService::remove, path)) {
    return injectedError(*fault);
  }
  return target().deleteFile(path);
}

}  // namespace qz
