// The Files of a Linux process: the search and the file services on POSIX
// calls, each errno turned into its DOS error number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/standard_streams.h"

class PosixFiles final : public Files {
 public:
  // `closed`: the standard streams that the program started without.
  explicit PosixFiles(ClosedStandardStreams closed = {}) : closed_(closed) {}

  DosError findFirst(const std::string& pattern, std::string& name) override;
  DosError findNext(std::string& name) override;
  OutputCheck checkOutputName(const std::string& path) override;

  DosError openForReading(const std::string& path, FileHandle& handle) override;
  DosError createFile(const std::string& path, FileHandle& handle, OutputCheck& check) override;
  DosError createNewFile(const std::string& path, FileHandle& handle) override;
  DosError readFile(FileHandle handle, std::uint8_t* buffer, std::size_t capacity,
                    std::size_t& got) override;
  bool readWouldWait(FileHandle handle) override;
  DosError writeFile(FileHandle handle, const std::uint8_t* data, std::size_t size,
                     std::size_t& accepted) override;
  DosError closeFile(FileHandle handle) override;
  DosError deleteFile(const std::string& path) override;

  OutputCheck useStandardStreams() override;
  DosError openStandardInput(FileHandle& handle) override;
  DosError openStandardOutput(FileHandle& handle) override;
  DosError copyModificationTime(const std::string& model, const std::string& path) override;

  // One file that a search found, which file it is, and which search
  // found it.
  struct FoundFile {
    std::string name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t search = 0;  // index into searchedDirectories_
  };
  struct SearchedDirectory {
    std::string path;  // the pattern's directory part, as given
    bool isCurrent;    // the current directory, where the outputs go
  };

  // Which file one is: its device and inode.
  struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
  };

 private:
  // The names of a directory searched for names without wild cards, kept
  // for the whole run: a run that the shell handed thousands of names, from
  // several directories in any order, reads each directory once and looks
  // each name up.
  struct DirectoryIndex {
    bool listed = false;  // false: it can be searched but not read, names are looked up one by one
    std::string names;    // every name that the search may yield, each ended by a NUL
    std::vector<std::uint32_t> byFoldedName;  // offsets into names, in caseFolded order
  };
  // Reads `directory` into `index`; 0 or the DOS number of the failure.
  static DosError indexDirectory(const std::string& directory, DirectoryIndex& index);
  // Adds to found_ the files of `directory` (spelt `prefix` in the run)
  // whose names match `namePattern`; 0 or the DOS number of the failure.
  DosError listMatches(const std::string& directory, const std::string& prefix,
                       const std::string& namePattern, std::uint32_t search);
  DosError takeMatch(const std::string& prefix, const std::string& name, std::uint32_t search);
  DosError lookUpName(const std::string& directory, const std::string& prefix,
                      const std::string& name, std::uint64_t device, std::uint64_t inode,
                      std::uint32_t search);

  // Which of the run's files `file`, reached under the name `path` of the
  // current directory ("" for standard output), is.
  OutputCheck clashOf(const Identity& file, const std::string& path) const;
  void sortIdentities();
  bool isFoundInput(const Identity& file, const std::string& path, std::string& input) const;
  bool isMadeOutput(const Identity& file, std::size_t& madeBy) const;
  void noteOutput(const Identity& file);

  // Every search's snapshot, one after the other, each in name order; kept
  // for the whole run so that no output overwrites an input of any search.
  std::vector<FoundFile> found_;
  std::vector<std::uint32_t> byIdentity_;  // indices into found_, by device and inode
  std::size_t identitiesSorted_ = 0;       // how many of them, from the first, are in that order
  std::vector<SearchedDirectory> searchedDirectories_;
  // By the device and inode of the directory, so that every spelling of it
  // shares one index.
  std::map<std::pair<std::uint64_t, std::uint64_t>, DirectoryIndex> indexes_;
  std::size_t nextFound_ = 0;

  // The outputs the run made, in the order it made them, and their indices
  // in order of identity: the sorted ones first, then the latest few,
  // looked through one by one until there are enough of them to merge.
  std::vector<Identity> outputs_;
  std::vector<std::uint32_t> outputsByIdentity_;
  // The output name last looked at, and whether it was there.
  std::string lookedAt_;
  bool lookedAtExisted_ = false;
  // Standard input and output, once the filter made them files of the run.
  bool standardInputIsInput_ = false;
  Identity standardInput_{};
  bool standardOutputIsOutput_ = false;
  Identity standardOutput_{};
  ClosedStandardStreams closed_;
};
