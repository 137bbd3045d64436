// Files that pass every call on to other Files (FilesWrapper), except the
// calls they were told to make fail: the Nth call of a file service gives
// an errno value, turned into its DOS number by the platform's own table,
// and a write can be made to take only part of its bytes first.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/files_wrapper.h"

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
  lock,
  close,
  remove
};

struct InjectedFault {
  FileService service;
  int nthCall;  // 1 for the first call of that service in the run
  int errnoValue;
  std::size_t accepted = 0;  // for a write: bytes that reach the file before it fails
};

// "write" -> FileService::write; false for a name that is none.
bool fileServiceNamed(const std::string& name, FileService& service);

class FaultInjectingFiles final : public FilesWrapper {
 public:
  FaultInjectingFiles(Files& real, std::vector<InjectedFault> faults)
      : FilesWrapper(real), faults_(std::move(faults)) {}

  DosError openDirectory(const std::string& path, FileHandle& directory) override;
  DosError listDirectory(FileHandle directory, const EntryTaker& take) override;
  DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                  FileStatus& status) override;
  DosError openForReading(FileHandle directory, const std::string& name,
                          FileHandle& handle) override;
  DosError openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                          bool followLinks, FileHandle& handle) override;
  DosError createNewFile(const std::string& path, FileHandle& handle) override;
  LockOutcome lockFile(FileHandle handle, LockMode mode) override;
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override;
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override;
  DosError closeFile(FileHandle handle) override;
  DosError deleteFile(const std::string& path) override;

 private:
  // The fault planned for this call of `service`, or nullptr.
  const InjectedFault* nextCall(FileService service);

  std::vector<InjectedFault> faults_;
  std::map<FileService, int> calls_;
};

}  // namespace qz
