// The files of one run, and every decision on them: the directories
// searched (each opened once and reached through its handle for the whole
// run), the inputs found and read, the outputs made, and whether a file
// may become an output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

namespace qz {

// Why a file may not become an output of the run: it would destroy a
// document or a conversion of the same run.
enum class OutputClash {
  none,
  input,         // it is an input of the run: found, read, or standard input
  madeBefore,    // the run made it already, as the output of an earlier input
  danglingLink,  // a symbolic link to no file, which would create one elsewhere
  // Another run (of these programs, or any program that locks its files)
  // holds it: writing it, or reading it.
  writtenByAnotherRun,
  readByAnotherRun,
};

struct OutputCheck {
  OutputClash clash = OutputClash::none;
  // input: the input's path (the pattern's directory part and the name
  // found); madeBefore: the path of the input whose output it is.
  std::string input;
  bool inputIsStandardInput = false;  // the input meant is standard input, in a filter
};

// What one pattern names: a range of the run's found inputs, in the order
// they are converted.
struct PatternMatches {
  bool isStandardInput = false;  // the pattern "-" of the filter, which is not searched
  DosError searchError = DosError::noError;
  std::size_t first = 0;  // index of the first of them in RunFiles::inputs()
  std::size_t count = 0;
};

// One file the run found or read: the entry `name` of searched directory
// `directory`, and which file it was.
struct RunInput {
  std::uint32_t directory = 0;
  std::string name;
  FileIdentity identity;
};

class RunFiles {
 public:
  explicit RunFiles(Files& files) : files_(files) {}
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // Searches every pattern (with `dashIsFilter`, "-" stands for standard
  // input and is not searched), all before the first output is made, so that no output may
  // overwrite a document that a later pattern names. Names without wild
  // cards in one directory are found in one listing of it.
  std::vector<PatternMatches> search(const std::vector<std::string>& patterns, bool dashIsFilter);

  // The found inputs, in the order of the patterns, each pattern's in name
  // order.
  const std::vector<RunInput>& inputs() const { return foundInputs_; }
  // The input's path as the user spelt it: the pattern's directory part and
  // the name found.
  std::string pathOf(const RunInput& input) const;
  // The handle of the searched directory `index` (a RunInput's
  // `directory`); a directory that cannot be held open until its turn is
  // opened again and must be the same directory (pathNotFound when it is
  // not).
  DosError directoryOf(std::uint32_t index, FileHandle& handle);

  // Closes every directory held open, to make room for other files: each is
  // opened again at its turn, and no other is held from now on. False when
  // none was open.
  bool releaseDirectories();

  // The filter holds standard input and output: standard input, when it
  // is a regular file, becomes an input, standard output, when it is one,
  // an output. Tells when standard output is an input of the run.
  OutputCheck useStandardStreams();
  // The found input `index` was opened and is `identity` now.
  void noteInputRead(std::size_t index, const FileIdentity& identity);
  // Takes a shared lock on an open input, a regular file, for as long as it
  // is read, so that no other run writes it meanwhile; false when another
  // run writes it. Without waiting; a file that takes no lock is read as
  // it is.
  bool holdInput(FileHandle input);

  // What the name `output`, in the current directory, leads to now: a look
  // before the progress line, so that a refusal stands on a line of its
  // own. createOutput decides again on the file it opens.
  OutputCheck checkOutputName(const std::string& output);
  // Opens the output `output` of the found input `index` (SIZE_MAX for
  // none), creating it when no file has that name, and only when the open
  // file is none of the run's files and no other run holds it truncates it,
  // holds it with an exclusive lock until it is closed and counts it as the
  // output of that input; never waits. When `check` tells a clash the file
  // was neither created nor changed, nothing is open and noError is
  // returned.
  DosError createOutput(const std::string& output, std::size_t index, FileHandle& handle,
                        OutputCheck& check);

 private:
  struct SearchedDirectory {
    std::string path;  // the pattern's directory part, as given
    FileHandle handle = -1;
    FileIdentity identity;
    bool isCurrent = false;  // the current directory, where the outputs go
    DosError openError = DosError::noError;
  };
  struct Made {
    FileIdentity identity;
    std::string input;
    bool inputIsStandardInput = false;  // standard output, the filter's output
  };

  // One pattern's search: its directory, its last component and the names
  // that match it, before they are looked at.
  struct PatternNames {
    std::uint32_t directory = 0;
    std::string namePattern;
    std::vector<std::string> names;
    // The pattern whose names these are: this one, or an earlier one that
    // names the same entries (the same few files given 100,000 times), whose
    // inputs it takes without looking at them again.
    std::size_t namesOf = 0;
  };
  struct OpenedOutput {
    FileHandle handle = -1;
    bool created = false;      // a new file, made by the open
    bool throughLink = false;  // reached through a symbolic link
  };

  std::uint32_t directoryFor(const std::string& path);
  DosError listInto(std::uint32_t directory, const Files::EntryTaker& take);
  void findNames(const std::vector<std::size_t>& group, std::vector<PatternNames>& byPattern,
                 std::vector<PatternMatches>& matches);
  static void takeNamesAsWritten(
      const std::unordered_map<std::string, std::vector<std::size_t>>& wanted,
      std::vector<PatternNames>& byPattern);
  void takeMatches(PatternNames& pattern, PatternMatches& matches);
  void takeSameMatches(const PatternMatches& earlier, PatternMatches& matches);
  DosError openOutput(const std::string& output, OpenedOutput& opened, OutputCheck& check);
  DosError takeExisting(const std::string& output, const OpenedOutput& opened,
                        const FileStatus& status, OutputCheck& check);
  OutputCheck clashOf(const FileIdentity& file, const std::string& output) const;
  bool isInputNow(const FileIdentity& file, std::string& input);
  void noteOutput(const FileIdentity& file, std::size_t index);
  DosError holdAndTruncate(FileHandle output, OutputCheck& check);

  Files& files_;
  std::vector<SearchedDirectory> directories_;
  std::map<std::string, std::uint32_t> directoryNamed_;  // by the path as given
  bool holding_ = true;                                  // directories found from now on stay open
  FileHandle reopened_ = -1;                             // a directory opened again for its turn
  std::uint32_t reopenedIndex_ = 0;
  std::vector<RunInput> foundInputs_;
  std::vector<RunInput> read_;  // inputs whose file is not the one found
  // Every input found or read, by identity: an index into foundInputs_, or
  // foundInputs_.size() plus an index into read_.
  std::multimap<FileIdentity, std::size_t> inputsByIdentity_;
  std::vector<Made> outputs_;
  std::map<FileIdentity, std::size_t> outputsByIdentity_;
  std::string lookedAt_;  // the output name last looked at, and whether it was there
  bool lookedAtExisted_ = false;
  bool standardInputIsInput_ = false;
  FileIdentity standardInput_;
};

}  // namespace qz
