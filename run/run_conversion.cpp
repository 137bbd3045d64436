#include "run/run_conversion.h"

#include <array>

#include "platform/system.h"
#include "run/console.h"
#include "run/convert_file.h"
#include "run/split_path.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string outputNameFor(const std::string& foundName, std::string_view extension) {
  return foundName.substr(0, foundName.find('.')) + std::string(extension);
}

int convertMatches(const ConversionProfile& profile, const std::string& pattern, System& system) {
  const std::string directory(directoryPart(pattern));
  std::string found;
  const int searchError = system.findFirst(pattern, found);
  if (searchError != 0) {
    abortProgram(system, searchError == DosError::pathNotFound ? "Directory does not exist."
                                                               : "File does not exist.");
  }
  do {
    const std::string inputPath = directory + found;
    const std::string outputName = outputNameFor(found, profile.outputExtension);
    if (contains(inputPath, profile.lowerCaseExtension) ||
        contains(inputPath, profile.outputExtension)) {
      abortProgram(system, profile.refusalMessage);
    }
    // Creating the output would truncate a document of this run, this one,
    // one converted before or one still to come.
    std::string sameInput;
    if (system.foundFileAt(outputName, sameInput)) {
      abortProgram(system, "Input file " + printableName(directory + sameInput) +
                               " and output file " + printableName(outputName) +
                               " are the same file.");
    }
    writeConsole(system, "Converting " + printableName(inputPath) + " to " +
                             printableName(outputName) + " . . . ");
    convertFile(system, inputPath, outputName, profile.transform);
    writeConsoleLine(system, "Done.");
  } while (system.findNext(found) == 0);
  writeConsoleLine(system, "");
  writeConsoleLine(system, profile.endLine);
  return ExitStatus::normalEnd;
}

// The three lines of the usage action.
std::array<std::string, 3> usageText(const ConversionProfile& profile) {
  return {std::string(profile.usageLines[0]),
          std::string(profile.usageLines[1]) + std::string(profile.outputExtension),
          std::string(profile.usageLines[2])};
}

// --help and --version answer on standard output, with the plain line ends
// of this system, so they can be read by a pager or a script.
std::string helpText(const ConversionProfile& profile) {
  std::string text;
  if (profile.noArgumentAction == NoArgumentAction::usage) {
    for (const std::string& line : usageText(profile)) text += line + "\n";
  } else {
    for (std::string_view line : profile.promptHelpLines) text += std::string(line) + "\n";
  }
  return text;
}

int run(const ConversionProfile& profile, const std::vector<std::string>& arguments,
        System& system) {
  if (!arguments.empty() && arguments.front() == "--help") {
    system.writeStandardOutput(helpText(profile));
    return ExitStatus::normalEnd;
  }
  if (!arguments.empty() && arguments.front() == "--version") {
    system.writeStandardOutput(std::string(profile.programName) + " " + QZ_VERSION + "\n");
    return ExitStatus::normalEnd;
  }
  writeConsoleLine(system, "");
  for (std::string_view line : profile.bannerLines) writeConsoleLine(system, line);
  writeConsoleLine(system, "");

  // An empty first argument is no argument, as an empty DOS command tail.
  const bool hasArgument = !arguments.empty() && !arguments.front().empty();
  if (hasArgument) return convertMatches(profile, arguments.front(), system);
  if (profile.noArgumentAction == NoArgumentAction::usage) {
    for (const std::string& line : usageText(profile)) writeConsoleLine(system, line);
    return ExitStatus::normalEnd;
  }
  return convertMatches(profile, profile.promptOperation(system), system);
}

}  // namespace

int runConversion(const ConversionProfile& profile, const std::vector<std::string>& arguments,
                  System& system) {
  try {
    return run(profile, arguments, system);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}
