#include "run/run_conversion.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/console.h"
#include "platform/files.h"
#include "run/command_line.h"
#include "run/convert_file.h"
#include "run/display_text.h"
#include "run/memory_reserve.h"
#include "run/run_files.h"
#include "run/run_messages.h"
#include "run/split_path.h"

namespace qz {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string outputNameFor(const std::string& foundName, std::string_view extension) {
  return foundName.substr(0, foundName.find('.')) + std::string(extension);
}

struct RunOptions {
  bool quiet;
  bool filter;  // standard input carries data, perhaps typed at the terminal
  bool keepDate;
};

// The banner, progress and end texts, left out of a quiet run; the break is
// still acted on where they would have been written. A filter's console is
// not written at all, not even with nothing.
void writeProgress(Console& console, const RunOptions& options, std::string_view text) {
  if (options.filter) {
    actOnBreak(console);
  } else {
    writeMessage(console, options.quiet ? std::string_view() : text);
  }
}
void writeProgressLine(Console& console, const RunOptions& options, std::string_view text) {
  if (options.quiet) {
    writeProgress(console, options, "");
  } else {
    writeMessageLine(console, text);
  }
}

// The names that the refusals give to the standard streams.
constexpr std::string_view standardInputName = "standard input";
constexpr std::string_view standardOutputName = "standard output";

// Ends the run when `check` found a clash: `input` would be converted into
// `output`, a file of the run that it must not write. `filterFirst`: the
// filter's "-" comes before `input` on the command line, so that the two
// inputs of an output are named in the order they were given.
void refuseClash(Console& console, const OutputCheck& check, const std::string& input,
                 const std::string& output, bool filterFirst = true) {
  const std::string other =
      check.inputIsStandardInput ? std::string(standardInputName) : shownText(check.input);
  switch (check.clash) {
    case OutputClash::none:
      return;
    case OutputClash::input:
      abortProgram(console,
                   "Input file " + other + " and output file " + output + " are the same file.");
    case OutputClash::madeBefore:
      abortProgram(console,
                   "Input files " + (filterFirst || !check.inputIsStandardInput ? other : input) +
                       " and " + (filterFirst || !check.inputIsStandardInput ? input : other) +
                       " have the same output file " + output + ".");
    case OutputClash::danglingLink:
      abortProgram(console, "Output file " + output + " is a symbolic link to no file.");
    case OutputClash::writtenByAnotherRun:
      abortProgram(console, "Output file " + output + " is being written by another run.");
    case OutputClash::readByAnotherRun:
      abortProgram(console, "Output file " + output + " is being read by another run.");
  }
}

// Where the run stands: which pattern it converts, and whether the filter
// has had its turn.
struct RunPlace {
  std::size_t filterPattern = SIZE_MAX;  // the first "-", when there is one
  std::size_t pattern = 0;
  bool filterDone = false;
};

void convertMatches(const ConversionProfile& profile, RunFiles& runFiles,
                    const PatternMatches& matches, const RunOptions& options, RunPlace& place,
                    Console& console, Files& files) {
  if (matches.isStandardInput) {
    // Standard input was read to its end, into standard output: a second
    // "-" would add to what the first one made.
    if (place.filterDone) {
      OutputCheck check;
      check.clash = OutputClash::madeBefore;
      check.inputIsStandardInput = true;
      refuseClash(console, check, std::string(standardInputName), std::string(standardOutputName));
    }
    place.filterDone = true;
    convertStandardInput(console, files, profile.transform);
    return;
  }
  // A directory or a file that is not there is the user's problem; a
  // search that failed otherwise (a directory that cannot be read, a disk
  // that fails) is a failed file operation.
  switch (matches.searchError) {
    case DosError::noError:
      break;
    case DosError::pathNotFound:
      abortProgram(console, "Directory does not exist.");
    case DosError::fileNotFound:
    case DosError::noMoreFiles:
      abortProgram(console, "File does not exist.");
    default:
      failWithRuntimeError(console, matches.searchError, CheckSite::searchInputs);
  }
  const bool filterFirst = place.filterPattern < place.pattern;
  for (std::size_t index = matches.first; index < matches.first + matches.count; ++index) {
    const RunInput& foundInput = runFiles.inputs()[index];
    const std::string inputPath = runFiles.pathOf(foundInput);
    const std::string outputName = outputNameFor(foundInput.name, profile.outputExtension);
    if (contains(inputPath, profile.lowerCaseExtension) ||
        contains(inputPath, profile.outputExtension)) {
      abortProgram(console, profile.refusalMessage);
    }
    // The input is opened first, so that what is read is what the run
    // knows: a file that is no longer a regular one is skipped, as the
    // search skips it, and the file read is an input of the run before
    // anything is created.
    const auto openFound = [&] {
      FileHandle directory = -1;
      OpenedInput opened;
      opened.error = runFiles.directoryOf(foundInput.directory, directory);
      return opened.error == DosError::noError ? openInput(files, directory, foundInput.name)
                                               : opened;
    };
    OpenedInput input = openFound();
    // The directories held open may leave no room for the input.
    if (input.error == DosError::tooManyOpenFiles && runFiles.releaseDirectories()) {
      input = openFound();
    }
    if (input.error == DosError::noError && input.status.kind != FileKind::regular) {
      files.closeFile(input.handle);
      continue;
    }
    const std::string shownInput = shownText(inputPath);
    if (input.error == DosError::noError) {
      runFiles.noteInputRead(index, input.status.identity);
      if (!runFiles.holdInput(input.handle)) {
        files.closeFile(input.handle);
        abortProgram(console, "Input file " + shownInput + " is being written by another run.");
      }
    }
    // Creating the output would destroy a document of this run (this one,
    // one converted before or one still to come) or an output it made. The
    // name is looked at first, so that the refusal has a line of its own;
    // the create decides on the file it opened.
    const std::string shownOutput = shownText(outputName);
    refuseClash(console, runFiles.checkOutputName(outputName), shownInput, shownOutput,
                filterFirst);
    writeProgress(console, options, "Converting " + shownInput + " to " + shownOutput + " . . . ");
    const OutputCheck check = convertFile(console, files, runFiles, index, input, outputName,
                                          profile.transform, options.keepDate);
    if (check.clash != OutputClash::none) {
      writeProgressLine(console, options, "");  // the name changed since it was looked at
      refuseClash(console, check, shownInput, shownOutput, filterFirst);
    }
    writeProgressLine(console, options, "Done.");
  }
}

// The three lines of the usage action.
std::array<std::string, 3> usageText(const ConversionProfile& profile) {
  return {std::string(profile.usageLines[0]),
          std::string(profile.usageLines[1]) + std::string(profile.outputExtension),
          std::string(profile.usageLines[2])};
}

// --help answers on standard output with the program's usage lines, then
// the options, in the plain line ends of this system, so that a pager or a
// script can read it.
std::string helpText(const ConversionProfile& profile, std::string_view command) {
  const bool asksForName = profile.noArgumentAction == NoArgumentAction::prompt;
  std::string text;
  if (!asksForName) {
    for (const std::string& line : usageText(profile)) text += line + "\n";
  } else {
    for (std::string_view line : profile.promptHelpLines) text += std::string(line) + "\n";
  }
  return text + optionsHelp(command, profile.outputExtension, asksForName);
}

// The command as installed: q1to5 for Q1TO5.
std::string commandName(std::string_view programName) {
  std::string command(programName);
  for (char& c : command) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return command;
}

// A standard output that does not take the answer fails the run, as it
// would fail a script that reads it.
int printAnswer(Console& console, std::string_view command, const std::string& text) {
  if (console.writeAnswer(text)) return ExitStatus::normalEnd;
  console.writeStandardError(std::string(command) + ": write error on standard output\n");
  return ExitStatus::runFailed;
}

// The run of one command line: the answer to --help or --version, or the
// banner, the search of every pattern, the conversions and the end line.
// Returns the exit status.
int runCommandLine(const ConversionProfile& profile, const std::vector<std::string>& arguments,
                   Console& console, Files& files) {
  const CommandLine commandLine = parseCommandLine(arguments);
  const std::string command = commandName(profile.programName);
  if (commandLine.request == Request::help) {
    return printAnswer(console, command, helpText(profile, command));
  }
  if (commandLine.request == Request::version) {
    return printAnswer(console, command,
                       std::string(profile.programName) + " " + QZ_VERSION + "\n");
  }
  if (commandLine.request == Request::invalidOption) {
    console.writeStandardError(command + ": " + commandLine.complaint + "\nTry '" + command +
                               " --help' for more information.\n");
    return ExitStatus::runFailed;
  }
  const std::vector<std::string>& patterns = commandLine.patterns;
  // Standard output carries a filter's data; its console stays silent
  // unless the run fails.
  const bool filter = std::find(patterns.begin(), patterns.end(), filterName) != patterns.end();
  const RunOptions options{commandLine.quiet || filter, filter, commandLine.keepDate};

  writeProgressLine(console, options, "");
  for (std::string_view line : profile.bannerLines) writeProgressLine(console, options, line);
  writeProgressLine(console, options, "");

  if (patterns.empty() && profile.noArgumentAction == NoArgumentAction::usage) {
    for (const std::string& line : usageText(profile)) writeMessageLine(console, line);
    return ExitStatus::normalEnd;
  }
  // Each argument in turn, as the shell expanded them: one run, one end line.
  RunFiles runFiles(files);
  const std::vector<PatternMatches> patternMatches =
      patterns.empty() ? runFiles.search({profile.promptOperation(console, files)}, false)
                       : runFiles.search(patterns, true);
  RunPlace place;
  if (filter) {
    // Standard output carries data: every report of the run goes to
    // standard error, and the streams are files of the run like the others.
    console.reportOnStandardError();
    refuseClash(console, runFiles.useStandardStreams(), std::string(standardInputName),
                std::string(standardOutputName));
    place.filterPattern = static_cast<std::size_t>(
        std::find(patterns.begin(), patterns.end(), filterName) - patterns.begin());
  }
  for (; place.pattern < patternMatches.size(); ++place.pattern) {
    convertMatches(profile, runFiles, patternMatches[place.pattern], options, place, console,
                   files);
  }
  writeProgressLine(console, options, "");
  writeProgressLine(console, options, profile.endLine);
  return ExitStatus::normalEnd;
}

}  // namespace

namespace {

// Any allocation of the run that fails ends it as a failed operation does,
// the first too: when not even the reserve can be had, the report is made
// without allocating, on standard error for a filter (`filter`).
template <typename Run>
int guarded(Console& console, bool filter, Run runIt) {
  const MemoryReserve reserve;
  if (!reserve.held()) {
    if (filter) console.reportOnStandardError();
    writeRuntimeErrorReport(console, DosError::insufficientMemory, CheckSite::allocateMemory);
    return numberOf(DosError::insufficientMemory);
  }
  try {
    try {
      return runIt();
    } catch (const std::bad_alloc&) {
      // What was allocated is freed by now: the report needs little.
      failWithRuntimeError(console, DosError::insufficientMemory, CheckSite::allocateMemory);
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace

int runConversion(const ConversionProfile& profile, const std::vector<std::string>& arguments,
                  Console& console, Files& files) {
  const bool filter = std::find(arguments.begin(), arguments.end(), filterName) != arguments.end();
  return guarded(console, filter,
                 [&] { return runCommandLine(profile, arguments, console, files); });
}

int runConversion(const ConversionProfile& profile, int argc, const char* const* argv,
                  Console& console, Files& files) {
  const bool filter = std::any_of(argv + 1, argv + argc, [](const char* argument) {
    return std::string_view(argument) == filterName;
  });
  return guarded(console, filter, [&] {
    return runCommandLine(profile, std::vector<std::string>(argv + 1, argv + argc), console, files);
  });
}

}  // namespace qz
