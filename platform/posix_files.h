// The Files of a Linux process: the file services on POSIX calls, each
// errno turned into its DOS error number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/standard_streams.h"

namespace qz {

// Serves file requests with plain descriptors as handles. Entry names are resolved against an open
// directory handle, so lookups and opens keep to one directory even if its path is renamed
// meanwhile. Opened handles belong to the caller until closeFile.
class PosixFiles final : public Files {
 public:
  // `closed`: the standard streams that the program started without.
  explicit PosixFiles(ClosedStandardStreams closed = {}) : closed_(closed) {}

  DosError openDirectory(const std::string& path, FileHandle& directory) override;
  // An openDirectory handle is O_PATH and cannot be read, so "." is reopened through it; the
  // caller's handle stays open. If `take` returns false, listing stops early with noError.
  DosError listDirectory(FileHandle directory, const EntryTaker& take) override;
  DosError lookAt(FileHandle directory, const std::string& name, bool followLinks,
                  FileStatus& status) override;
  DosError statusOf(FileHandle handle, FileStatus& status) override;
  DosError lookAtStandardStream(StandardStream stream, FileStatus& status) override;

  DosError openForReading(FileHandle directory, const std::string& name,
                          FileHandle& handle) override;
  DosError openForWriting(FileHandle directory, const std::string& name, bool createOnly,
                          bool followLinks, FileHandle& handle) override;
  // openForWriting keeps the old contents; they go only here, so a caller can lock first.
  DosError truncateFile(FileHandle handle) override;
  LockOutcome lockFile(FileHandle handle, LockMode mode) override;
  DosError setModificationTime(FileHandle handle, const FileTime& time) override;

  DosError createNewFile(const std::string& path, FileHandle& handle) override;
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override;
  // Polls with a zero timeout; end of file or a poll error gives false.
  bool readWouldWait(FileHandle handle) override;
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override;
  DosError closeFile(FileHandle handle) override;
  DosError deleteFile(const std::string& path) override;

  DosError openStandardInput(FileHandle& handle) override;
  DosError openStandardOutput(FileHandle& handle) override;

 private:
  ClosedStandardStreams closed_;
};

}  // namespace qz
