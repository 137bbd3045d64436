// Files that pass every call on to other Files. A test's Files that changes
// a few calls derives from it and overrides only those; the rest reach the
// target unchanged, and a method added to Files is forwarded here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace qz {

// Each override hands its arguments, out parameters included, to the one wrapped Files and returns
// that result as it is. Handles, byte counts and errors are therefore the target's own, and the
// wrapper keeps no state beyond the reference. Calls that the target makes on itself do not come
// back through here, so a derived class sees just the calls made on the wrapper.
class FilesWrapper : public Files {
 public:
  // Keeps a reference and takes no ownership: `target` must outlive the wrapper.
  explicit FilesWrapper(Files& target) : target_(target) {}

  DosError openDirectory(const std::string& path, FileHandle& directory) override {
    return target_.openDirectory(path, directory);
  }
  DosError listDirectory(FileHandle directory, const EntryTaker& take) override {
    return target_.listDirectory(directory, take);
  }
  DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                  FileStatus& status) override {
    return target_.lookAt(directory, name, followLinks, status);
  }
  DosError statusOf(FileHandle handle, FileStatus& status) override {
    return target_.statusOf(handle, status);
  }
  DosError lookAtStandardStream(StandardStream stream, FileStatus& status) override {
    return target_.lookAtStandardStream(stream, status);
  }
  DosError openForReading(FileHandle directory, const std::string& name,
                          FileHandle& handle) override {
    return target_.openForReading(directory, name, handle);
  }
  DosError openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                          bool followLinks, FileHandle& handle) override {
    return target_.openForWriting(directory, name, createOnly, followLinks, handle);
  }
  // FaultInjectingFiles leaves this one alone, so a truncation is neither counted nor traced
  // there.
  DosError truncateFile(FileHandle handle) override { return target_.truncateFile(handle); }
  LockOutcome lockFile(FileHandle handle, LockMode mode) override {
    return target_.lockFile(handle, mode);
  }
  DosError setModificationTime(FileHandle handle, const FileTime& time) override {
    return target_.setModificationTime(handle, time);
  }
  DosError createNewFile(const std::string& path, FileHandle& handle) override {
    return target_.createNewFile(path, handle);
  }
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override {
    return target_.readFile(handle, buffer, capacity, got);
  }
  bool readWouldWait(FileHandle handle) override { return target_.readWouldWait(handle); }
  // An override that forwards a smaller `size`, say 10 of 100, lets just the first 10 bytes reach
  // the target.
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override {
    return target_.writeFile(handle, data, size, accepted);
  }
  DosError closeFile(FileHandle handle) override { return target_.closeFile(handle); }
  DosError deleteFile(const std::string& path) override { return target_.deleteFile(path); }
  // FaultInjectingFiles does not override the two standard-stream opens, yet later reads and
  // writes on their handles do pass through its overrides.
  DosError openStandardInput(FileHandle& handle) override {
    return target_.openStandardInput(handle);
  }
  DosError openStandardOutput(FileHandle& handle) override {
    return target_.openStandardOutput(handle);
  }

 protected:
  // An override forwards through this; calling its own method by plain name would dispatch back to
  // itself and recurse without end.
  Files& target() { return target_; }

 private:
  Files& target_;
};

}  // namespace qz
