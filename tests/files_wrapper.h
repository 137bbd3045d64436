// Files that pass every call on to other Files. A test's Files that changes
// a few calls derives from it and overrides only those; the rest reach the
// target unchanged, and a method added to Files is forwarded here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// Each override hands its arguments, out-parameters included, to the one wrapped object and
// returns that object's result as it is. The wrapper keeps no state of its own beyond the
// reference, so whatever a call changes is changed in the target. Calls that the target makes on
// itself do not come back through the wrapper, so a derived override sees only calls made on the
// wrapper.
class FilesWrapper : public Files {
 public:
  // The target is borrowed, not owned: it must outlive the wrapper.
  explicit FilesWrapper(Files& target) : target_(target) {}

  DosError findFirst(const std::string& pattern, std::string& name) override {
    return target_.findFirst(pattern, name);
  }
  // A derived class that answers findFirst itself must answer this too, or the target is asked to
  // go on with a search it was not given.
  DosError findNext(std::string& name) override { return target_.findNext(name); }
  OutputCheck checkOutputName(const std::string& path) override {
    return target_.checkOutputName(path);
  }
  // The handle is the target's own, passed on untranslated.
  DosError openForReading(const std::string& path, FileHandle& handle) override {
    return target_.openForReading(path, handle);
  }
  DosError createFile(const std::string& path, FileHandle& handle, OutputCheck& check) override {
    return target_.createFile(path, handle, check);
  }
  DosError createNewFile(const std::string& path, FileHandle& handle) override {
    return target_.createNewFile(path, handle);
  }
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override {
    return target_.readFile(handle, buffer, capacity, got);
  }
  bool readWouldWait(FileHandle handle) override { return target_.readWouldWait(handle); }
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override {
    return target_.writeFile(handle, data, size, accepted);
  }
  DosError closeFile(FileHandle handle) override { return target_.closeFile(handle); }
  DosError deleteFile(const std::string& path) override { return target_.deleteFile(path); }
  OutputCheck useStandardStreams() override { return target_.useStandardStreams(); }
  DosError openStandardInput(FileHandle& handle) override {
    return target_.openStandardInput(handle);
  }
  DosError openStandardOutput(FileHandle& handle) override {
    return target_.openStandardOutput(handle);
  }
  DosError copyModificationTime(const std::string& model, const std::string& path) override {
    return target_.copyModificationTime(model, path);
  }

 protected:
  Files& target() { return target_; }

 private:
  // A reference cannot be reseated, so the target stays the same for the wrapper's whole life.
  Files& target_;
};
