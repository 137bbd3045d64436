#include "run/run_files.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

#include "platform/wildcard.h"
#include "run/split_path.h"

namespace qz {

namespace {

// How many searched directories stay open for the whole run; the others
// are opened again at their turn, one at a time, so that a run over
// thousands of directories does not run out of descriptors.
constexpr std::size_t heldDirectories = 256;

constexpr std::size_t longestName = 255;

// An entry the search may yield: not hidden, and a regular file, a link or
// of a type the directory does not tell; a look decides the last two.
bool isCandidate(std::string_view name, EntryKind kind) {
  if (name.empty() || name[0] == '.') return false;  // hidden
  return kind == EntryKind::regular || kind == EntryKind::symbolicLink ||
         kind == EntryKind::unknown;
}

// A match that leads nowhere (gone since the directory was read, a
// dangling link or a loop of links) is no file to convert.
bool leadsNowhere(DosError error) {
  return error == DosError::fileNotFound || error == DosError::pathNotFound;
}

}  // namespace

RunFiles::~RunFiles() {
  for (const SearchedDirectory& directory : directories_) {
    if (directory.handle >= 0) files_.closeFile(directory.handle);
  }
  if (reopened_ >= 0) files_.closeFile(reopened_);
}

std::string RunFiles::pathOf(const RunInput& input) const {
  return directories_[input.directory].path + input.name;
}

std::uint32_t RunFiles::directoryFor(const std::string& path) {
  const auto known = directoryNamed_.find(path);
  if (known != directoryNamed_.end()) return known->second;
  SearchedDirectory directory;
  directory.path = path;
  FileHandle handle = -1;
  directory.openError = files_.openDirectory(path, handle);
  if (directory.openError == DosError::tooManyOpenFiles && releaseDirectories()) {
    directory.openError = files_.openDirectory(path, handle);
  }
  FileStatus status;
  if (directory.openError == DosError::noError) {
    directory.openError = files_.statusOf(handle, status);
    if (directory.openError != DosError::noError) files_.closeFile(handle);
  }
  if (directory.openError == DosError::noError) {
    directory.identity = status.identity;
    FileStatus current;
    directory.isCurrent =
        files_.lookAt(currentDirectory, ".", true, current) == DosError::noError &&
        current.identity == status.identity;
    if (holding_ && directories_.size() < heldDirectories) {
      directory.handle = handle;
    } else {
      files_.closeFile(handle);
    }
  }
  const auto index = static_cast<std::uint32_t>(directories_.size());
  directories_.push_back(std::move(directory));
  directoryNamed_.emplace(path, index);
  return index;
}

bool RunFiles::releaseDirectories() {
  holding_ = false;
  bool released = reopened_ >= 0;
  if (released) files_.closeFile(reopened_);
  reopened_ = -1;
  for (SearchedDirectory& directory : directories_) {
    if (directory.handle < 0) continue;
    files_.closeFile(directory.handle);
    directory.handle = -1;
    released = true;
  }
  return released;
}

DosError RunFiles::directoryOf(std::uint32_t index, FileHandle& handle) {
  const SearchedDirectory& directory = directories_[index];
  handle = directory.handle;
  if (handle >= 0) return DosError::noError;
  if (reopened_ >= 0 && reopenedIndex_ == index) {
    handle = reopened_;
    return DosError::noError;
  }
  if (reopened_ >= 0) files_.closeFile(reopened_);
  reopened_ = -1;
  FileHandle opened = -1;
  DosError error = files_.openDirectory(directory.path, opened);
  if (error == DosError::tooManyOpenFiles && releaseDirectories()) {
    error = files_.openDirectory(directory.path, opened);
  }
  if (error != DosError::noError) return error;
  FileStatus status;
  error = files_.statusOf(opened, status);
  if (error == DosError::noError && status.identity != directory.identity) {
    error = DosError::pathNotFound;  // another directory has its name now
  }
  if (error != DosError::noError) {
    files_.closeFile(opened);
    return error;
  }
  reopened_ = handle = opened;
  reopenedIndex_ = index;
  return DosError::noError;
}

// A listing takes a descriptor of its own: when there is none left, the
// directories held open make room and the listing is tried again.
DosError RunFiles::listInto(std::uint32_t directory, const Files::EntryTaker& take) {
  FileHandle handle = -1;
  DosError error = directoryOf(directory, handle);
  if (error == DosError::noError) error = files_.listDirectory(handle, take);
  if (error != DosError::tooManyOpenFiles || !releaseDirectories()) return error;
  error = directoryOf(directory, handle);
  return error != DosError::noError ? error : files_.listDirectory(handle, take);
}

// The names without wild cards of one directory, by their caseFolded
// form: the patterns that want each.
using WantedNames = std::unordered_map<std::string, std::vector<std::size_t>>;

// One listing for all the names without wild cards of one directory, which
// keeps only what matches. A directory that can be searched but not read
// has no listing: its names are looked up as they are written.
void RunFiles::findNames(const std::vector<std::size_t>& group,
                         std::vector<PatternNames>& byPattern,
                         std::vector<PatternMatches>& matches) {
  WantedNames wanted;
  for (const std::size_t at : group) {
    const std::string& name = byPattern[at].namePattern;
    if (!name.empty() && name[0] != '.') wanted[caseFolded(name)].push_back(at);
  }
  if (wanted.empty()) return;
  // One name needs no folded copy of each entry.
  std::string folded;
  const auto wanting = [&](std::string_view name) {
    if (wanted.size() > 1) return wanted.find(folded.assign(caseFolded(name)));
    return caseFoldedCompare(name, wanted.begin()->first) == 0 ? wanted.begin() : wanted.end();
  };
  DosError error =
      listInto(byPattern[group.front()].directory, [&](std::string_view name, EntryKind kind) {
        const auto match = isCandidate(name, kind) ? wanting(name) : wanted.end();
        if (match != wanted.end()) byPattern[match->second.front()].names.emplace_back(name);
        return true;
      });
  if (error == DosError::noError) {
    // Every pattern of a name matches the same entries, whatever its case.
    for (const auto& [key, takers] : wanted) {
      for (const std::size_t at : takers) byPattern[at].namesOf = takers.front();
    }
  } else if (error == DosError::accessDenied) {
    error = DosError::noError;
    takeNamesAsWritten(wanted, byPattern);
  }
  if (error != DosError::noError) {
    for (const std::size_t at : group) matches[at].searchError = error;
  }
}

void RunFiles::takeNamesAsWritten(const WantedNames& wanted, std::vector<PatternNames>& byPattern) {
  for (const auto& [key, takers] : wanted) {
    for (const std::size_t at : takers) {
      // No entry can bear a name longer than the system allows.
      if (byPattern[at].namePattern.size() <= longestName) {
        byPattern[at].names.push_back(byPattern[at].namePattern);
      }
    }
  }
}

// Each match is looked at once, through links: whether it is a regular
// file, and which file it is. The pattern's inputs join the run's, in name
// order.
void RunFiles::takeMatches(PatternNames& pattern, PatternMatches& matches) {
  std::vector<std::string>& names = pattern.names;
  std::sort(names.begin(), names.end());
  const std::size_t first = foundInputs_.size();
  FileHandle handle = -1;
  DosError error = directoryOf(pattern.directory, handle);
  for (std::size_t n = 0; n < names.size() && error == DosError::noError; ++n) {
    FileStatus status;
    const DosError looked = files_.lookAt(handle, names[n], true, status);
    if (looked == DosError::noError && status.kind == FileKind::regular) {
      foundInputs_.push_back(RunInput{pattern.directory, std::move(names[n]), status.identity});
    } else if (looked != DosError::noError && !leadsNowhere(looked)) {
      error = looked;
    }
  }
  names = std::vector<std::string>();
  if (error != DosError::noError) {
    foundInputs_.resize(first);
    matches.searchError = error;
    return;
  }
  matches.first = first;
  matches.count = foundInputs_.size() - first;
  if (matches.count == 0) matches.searchError = DosError::noMoreFiles;
}

// A pattern that names the entries of an earlier one has its inputs, or
// its failure, again.
void RunFiles::takeSameMatches(const PatternMatches& earlier, PatternMatches& matches) {
  matches.searchError = earlier.searchError;
  if (matches.searchError != DosError::noError) return;
  matches.first = foundInputs_.size();
  matches.count = earlier.count;
  for (std::size_t index = earlier.first; index < earlier.first + earlier.count; ++index) {
    RunInput input = foundInputs_[index];
    foundInputs_.push_back(std::move(input));
  }
}

std::vector<PatternMatches> RunFiles::search(const std::vector<std::string>& patterns,
                                             bool dashIsFilter) {
  std::vector<PatternMatches> matches(patterns.size());
  std::vector<PatternNames> byPattern(patterns.size());
  // The patterns without wild cards, by the directory they name, whatever
  // its spelling.
  std::map<FileIdentity, std::vector<std::size_t>> byDirectory;
  for (std::size_t at = 0; at < patterns.size(); ++at) {
    const std::string& pattern = patterns[at];
    if (dashIsFilter && pattern == "-") {
      matches[at].isStandardInput = true;
      continue;
    }
    const std::string directoryPath(directoryPart(pattern));
    byPattern[at].namePattern = pattern.substr(directoryPath.size());
    byPattern[at].namesOf = at;
    byPattern[at].directory = directoryFor(directoryPath);
    const SearchedDirectory& directory = directories_[byPattern[at].directory];
    if (directory.openError != DosError::noError) {
      matches[at].searchError = directory.openError;
    } else if (!hasWildcards(byPattern[at].namePattern)) {
      byDirectory[directory.identity].push_back(at);
    } else {
      WildcardPattern matcher(byPattern[at].namePattern);
      std::vector<std::string>& names = byPattern[at].names;
      matches[at].searchError =
          listInto(byPattern[at].directory, [&](std::string_view name, EntryKind kind) {
            if (isCandidate(name, kind) && matcher.matches(name)) names.emplace_back(name);
            return true;
          });
    }
  }
  for (const auto& [identity, group] : byDirectory) findNames(group, byPattern, matches);
  for (std::size_t at = 0; at < patterns.size(); ++at) {
    if (matches[at].isStandardInput || matches[at].searchError != DosError::noError) continue;
    const std::size_t earlier = byPattern[at].namesOf;
    if (earlier == at) {
      takeMatches(byPattern[at], matches[at]);
    } else {
      takeSameMatches(matches[earlier], matches[at]);
    }
  }
  for (std::size_t index = 0; index < foundInputs_.size(); ++index) {
    inputsByIdentity_.emplace(foundInputs_[index].identity, index);
  }
  return matches;
}

void RunFiles::noteInputRead(std::size_t index, const FileIdentity& identity) {
  if (foundInputs_[index].identity == identity) return;
  read_.push_back(RunInput{foundInputs_[index].directory, foundInputs_[index].name, identity});
  inputsByIdentity_.emplace(identity, foundInputs_.size() + read_.size() - 1);
}

bool RunFiles::holdInput(FileHandle input) {
  return files_.lockFile(input, LockMode::shared) != LockOutcome::heldByAnother;
}

OutputCheck RunFiles::useStandardStreams() {
  FileStatus status;
  if (files_.lookAtStandardStream(StandardStream::input, status) == DosError::noError &&
      status.kind == FileKind::regular) {
    standardInputIsInput_ = true;
    standardInput_ = status.identity;
  }
  if (files_.lookAtStandardStream(StandardStream::output, status) != DosError::noError ||
      status.kind != FileKind::regular) {
    return OutputCheck{};
  }
  OutputCheck check = clashOf(status.identity, "");
  if (check.clash == OutputClash::none) {
    outputs_.push_back(Made{status.identity, "", true});
    outputsByIdentity_.emplace(status.identity, outputs_.size() - 1);
  }
  return check;
}

// A found input under the very name of the output, in the current
// directory, does not count: the output replaces it, as any existing
// output is replaced (when it carries the output extension, the run
// refuses it when it comes to it).
OutputCheck RunFiles::clashOf(const FileIdentity& file, const std::string& output) const {
  OutputCheck check;
  if (standardInputIsInput_ && file == standardInput_) {
    check.clash = OutputClash::input;
    check.inputIsStandardInput = true;
    return check;
  }
  const auto [from, to] = inputsByIdentity_.equal_range(file);
  for (auto at = from; at != to; ++at) {
    const RunInput& input = at->second < foundInputs_.size()
                                ? foundInputs_[at->second]
                                : read_[at->second - foundInputs_.size()];
    if (directories_[input.directory].isCurrent && input.name == output) continue;
    check.clash = OutputClash::input;
    check.input = pathOf(input);
    return check;
  }
  const auto made = outputsByIdentity_.find(file);
  if (made != outputsByIdentity_.end()) {
    check.clash = OutputClash::madeBefore;
    check.input = outputs_[made->second].input;
    check.inputIsStandardInput = outputs_[made->second].inputIsStandardInput;
  }
  return check;
}

// The name itself first: a name that is not there, the usual case, costs
// one look; only a symbolic link is followed.
OutputCheck RunFiles::checkOutputName(const std::string& output) {
  FileStatus status;
  lookedAt_ = output;
  lookedAtExisted_ = files_.lookAt(currentDirectory, output, false, status) == DosError::noError;
  if (!lookedAtExisted_) return OutputCheck{};
  if (status.kind == FileKind::symbolicLink) {
    const DosError error = files_.lookAt(currentDirectory, output, true, status);
    OutputCheck check;
    if (error == DosError::fileNotFound) check.clash = OutputClash::danglingLink;
    if (error != DosError::noError) return check;
  }
  return status.kind == FileKind::regular ? clashOf(status.identity, output) : OutputCheck{};
}

// Whether the name of one of the found inputs leads to `file` now, looked
// at again: an input still to come, or one converted before, saved anew
// since the run read it. Names that are swapped while they are looked at
// could hide the file between two looks, so the names are looked at until
// two passes in a row see the same files; names that never settle count as
// the file.
bool RunFiles::isInputNow(const FileIdentity& file, std::string& input) {
  constexpr int passes = 8;
  std::vector<FileIdentity> seen;
  std::vector<FileIdentity> before;
  for (int pass = 0; pass < passes; ++pass) {
    seen.clear();
    for (const RunInput& candidate : foundInputs_) {
      FileHandle directory = -1;
      FileStatus status;
      if (directoryOf(candidate.directory, directory) != DosError::noError ||
          files_.lookAt(directory, candidate.name, true, status) != DosError::noError) {
        status.identity = FileIdentity{};
      }
      if (status.identity == file) {
        input = pathOf(candidate);
        return true;
      }
      seen.push_back(status.identity);
    }
    if (pass > 0 && seen == before) return false;
    before.swap(seen);
  }
  input = pathOf(foundInputs_.front());
  return true;
}

void RunFiles::noteOutput(const FileIdentity& file, std::size_t index) {
  outputs_.push_back(Made{file, index == SIZE_MAX ? "" : pathOf(foundInputs_[index]), false});
  outputsByIdentity_.emplace(file, outputs_.size() - 1);
}

// Opens the existing output or creates it. A new file is made only where
// no name is (which follows no symbolic link); a name that is there but
// leads to nothing is a dangling link. A name that comes and goes between
// the two opens is tried again. The existing file is tried first when the
// name was there at the look. The name itself is opened: a symbolic link
// is only followed once it is known to be one, so that a file reached
// through a link is always known.
DosError RunFiles::openOutput(const std::string& output, OpenedOutput& opened, OutputCheck& check) {
  constexpr int attempts = 8;
  bool existing = output == lookedAt_ && lookedAtExisted_;
  const auto isSymbolicLink = [this, &output] {
    FileStatus link;
    return files_.lookAt(currentDirectory, output, false, link) == DosError::noError &&
           link.kind == FileKind::symbolicLink;
  };
  DosError error = DosError::noError;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!existing) {
      error = files_.openForWriting(currentDirectory, output, true, false, opened.handle);
      opened.created = error == DosError::noError;
      if (error != DosError::fileExists) return error;
    }
    error = files_.openForWriting(currentDirectory, output, false, false, opened.handle);
    if (error == DosError::pathNotFound && isSymbolicLink()) {
      opened.throughLink = true;
      error = files_.openForWriting(currentDirectory, output, false, true, opened.handle);
      if (error == DosError::fileNotFound && isSymbolicLink()) {
        check.clash = OutputClash::danglingLink;
        return DosError::noError;
      }
    }
    if (error != DosError::fileNotFound) return error;
    existing = false;
  }
  return error;
}

// Decides on an output file that was there before: a read-only one fails,
// and one of the run's files is refused.
DosError RunFiles::takeExisting(const std::string& output, const OpenedOutput& opened,
                                const FileStatus& status, OutputCheck& check) {
  // A file without any write permission bit is read-only, as the DOS
  // attribute was, even for root, whom the kernel lets through.
  if (!status.writable) return DosError::accessDenied;
  check = clashOf(status.identity, output);
  if (check.clash != OutputClash::none) return DosError::noError;
  // A file reached through a link may be an input saved anew since the
  // search or since it was read: those names are looked at again.
  if ((opened.throughLink || status.links > 1) && isInputNow(status.identity, check.input)) {
    check.clash = OutputClash::input;
  }
  return DosError::noError;
}

// An exclusive lock keeps out every other run, a reader too; when one holds
// the file, a shared lock tells whether it only reads it. A file that takes
// no lock is written as it is. Only then is the file cut to nothing, after
// a look at its size behind the lock: another run may have written it since
// it was opened, a new file too.
DosError RunFiles::holdAndTruncate(FileHandle output, OutputCheck& check) {
  if (files_.lockFile(output, LockMode::exclusive) == LockOutcome::heldByAnother) {
    check.clash = files_.lockFile(output, LockMode::shared) == LockOutcome::taken
                      ? OutputClash::readByAnotherRun
                      : OutputClash::writtenByAnotherRun;
    return DosError::noError;
  }
  FileStatus status;
  const DosError error = files_.statusOf(output, status);
  if (error != DosError::noError || status.size == 0) return error;
  return files_.truncateFile(output);
}

// The name is opened before anything is decided, and the decision is made
// on the open file: whatever the name led to a moment before, the file that
// is truncated is the one that was checked.
DosError RunFiles::createOutput(const std::string& output, std::size_t index, FileHandle& handle,
                                OutputCheck& check) {
  check = OutputCheck{};
  handle = -1;
  OpenedOutput opened;
  DosError error = openOutput(output, opened, check);
  if (error == DosError::tooManyOpenFiles && releaseDirectories()) {
    opened = OpenedOutput{};
    error = openOutput(output, opened, check);
  }
  if (error != DosError::noError || check.clash != OutputClash::none) return error;
  FileStatus status;
  error = files_.statusOf(opened.handle, status);
  // A new file's identity is new: no input, no earlier output, can be it.
  if (error == DosError::noError && !opened.created && status.kind == FileKind::regular) {
    error = takeExisting(output, opened, status, check);
  }
  // Only a regular file is held: a pipe or a device is never cut, and two
  // runs may write one.
  if (error == DosError::noError && check.clash == OutputClash::none &&
      status.kind == FileKind::regular) {
    error = holdAndTruncate(opened.handle, check);
  }
  if (error != DosError::noError || check.clash != OutputClash::none) {
    files_.closeFile(opened.handle);
    return error;
  }
  // Every output is counted, a pipe or a device too; only a regular file is
  // ever looked up.
  noteOutput(status.identity, index);
  handle = opened.handle;
  return DosError::noError;
}

}  // namespace qz
