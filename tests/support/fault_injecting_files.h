// Files that pass every call on to other Files (FilesWrapper), except the
// calls they were told to make fail (InjectedFault): the Nth call of a file
// service gives the DOS number of an errno value, and a write can be made
// to take only part of its bytes first. Each call of those services can be
// written to a trace, one line a call, so that a test learns what a run
// did and whether the fault struck:
//
//   SERVICE <tab> N <tab> NAME <tab> struck|passed <tab> OFFSET
//
// N counts that service's calls from 1; NAME is the name the call is about
// (for a call on an open file, the name it was opened under; "." for the
// current directory); OFFSET, for a read or a write, the bytes that went
// through that open file before the call, and 0 for the others.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/files_wrapper.h"
#include "support/injected_fault.h"

namespace qz {

class FaultInjectingFiles final : public FilesWrapper {
 public:
  // `trace` may be null: no trace.
  FaultInjectingFiles(Files& real, std::vector<InjectedFault> faults, std::FILE* trace)
      : FilesWrapper(real), faults_(std::move(faults)), trace_(trace) {}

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
  DosError setModificationTime(FileHandle handle, const FileTime& time) override;
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override;
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override;
  DosError closeFile(FileHandle handle) override;
  DosError deleteFile(const std::string& path) override;

 private:
  struct OpenFile {
    std::string name;
    std::size_t offset = 0;  // bytes read or written through it
  };

  // Counts this call of `service`, writes its trace line and returns the
  // fault planned for it, or nullptr.
  const InjectedFault* nextCall(FileService service, const std::string& name,
                                std::size_t offset = 0);
  std::string nameOf(FileHandle handle) const;
  // Notes what an open that succeeded opened.
  DosError opened(DosError error, FileHandle handle, const std::string& name);

  std::vector<InjectedFault> faults_;
  std::FILE* trace_;
  std::map<FileService, int> calls_;
  std::map<FileHandle, OpenFile> open_;
};

}  // namespace qz
