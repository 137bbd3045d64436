// Every text the programs show that a test expects, and every key a test
// types, typed out here once as literal bytes. None of it is taken from the
// programs' profiles or message functions: a slip in one of those must make
// the tests that expect the text fail, not move the expectation with it.
#pragma once

#include <string>
#include <vector>

namespace qz {

namespace screen {

// The banners as lines, without their line ends.
inline const std::string productLine = "     Tollivarquesandomere      ";
inline const std::string copyrightLine = "  (c) 2026 The QZ Tools Authors";
inline const std::vector<std::string> q1to5BannerLines = {
    productLine, "     V1 to V5.5 conversion     ", "             V1.0              ",
    copyrightLine};
inline const std::vector<std::string> q5to1BannerLines = {
    productLine, "     V5 to V1 conversion     ", "             V1.2              ", copyrightLine};
inline const std::vector<std::string> qztovpBannerLines = {
    "           TOLLIVARQUESANDOMERE           ", "       Ventura Publisher Conversion       ",
    "              PS Version 1.0              ", "      (c) 2026 The QZ Tools Authors       "};

// An empty line, the banner and an empty line, as a run writes them.
inline std::string framed(const std::vector<std::string>& lines) {
  std::string screen = "\r\n";
  for (const std::string& line : lines) screen += line + "\r\n";
  return screen + "\r\n";
}
inline const std::string q1to5Banner = framed(q1to5BannerLines);
inline const std::string q5to1Banner = framed(q5to1BannerLines);
inline const std::string qztovpBanner = framed(qztovpBannerLines);

// The usage note of a run without a file name.
inline const std::string q1to5Usage =
    "Syntax: Q1TO5 filename.ext\r\n"
    "Output file(s) will automatically have extension .QZ5\r\n"
    "Wild cards are possible.\r\n";
inline const std::string q5to1Usage =
    "Syntax: Q5TO1 filename.ext\r\n"
    "Output file(s) will automatically have extension .QZ1\r\n"
    "Wild cards are possible.\r\n";

// QZTOVP's prompt for a file name, with its trailing blank.
inline const std::string promptLabel = "Input filename : ";

// The progress text of one file, without its "Done.".
inline std::string converting(const std::string& input, const std::string& output) {
  return "Converting " + input + " to " + output + " . . . ";
}
inline const std::string done = "Done.\r\n";

// The end line of a run of `program`, without the empty line before it.
inline std::string endRun(const std::string& program) { return "End run " + program + "."; }
// The empty line and the end line that close a run of `program`.
inline std::string endLine(const std::string& program) { return "\r\n" + endRun(program) + "\r\n"; }

// The refusals: each is followed by `aborted`.
inline const std::string aborted = "Program aborted.\r\n";
inline const std::string directoryMissing = "Directory does not exist.\r\n";
inline const std::string fileMissing = "File does not exist.\r\n";
inline const std::string q1to5Refusal = "Input file cannot have extension .QZ5\r\n";
inline const std::string q5to1Refusal = "Input file cannot have extension .QZ1\r\n";
inline const std::string qztovpRefusal = "Input file(s) cannot have extension .TXT\r\n";
inline const std::string noTerminal =
    "No terminal to type a file name at: give it on the command line.\r\n";
inline std::string sameFile(const std::string& input, const std::string& output) {
  return "Input file " + input + " and output file " + output + " are the same file.\r\n";
}
inline std::string sameOutput(const std::string& first, const std::string& second,
                              const std::string& output) {
  return "Input files " + first + " and " + second + " have the same output file " + output +
         ".\r\n";
}

// The refusals of a file that another run holds, or of an output that is a
// link to no file.
inline std::string inputBeingWritten(const std::string& input) {
  return "Input file " + input + " is being written by another run.\r\n";
}
inline std::string outputBeingWritten(const std::string& output) {
  return "Output file " + output + " is being written by another run.\r\n";
}
inline std::string outputBeingRead(const std::string& output) {
  return "Output file " + output + " is being read by another run.\r\n";
}
inline std::string danglingOutput(const std::string& output) {
  return "Output file " + output + " is a symbolic link to no file.\r\n";
}

// The refusals of a command line, each with its pointer to --help, and the
// failed write of --help or --version: `command` is the program's
// lower-case command, `option` as the user typed it.
inline std::string tryHelp(const std::string& command) {
  return "Try '" + command + " --help' for more information.\r\n";
}
inline std::string invalidOption(const std::string& command, char letter) {
  return command + ": invalid option -- '" + letter + "'\r\n" + tryHelp(command);
}
inline std::string unrecognizedOption(const std::string& command, const std::string& option) {
  return command + ": unrecognized option '" + option + "'\r\n" + tryHelp(command);
}
inline std::string optionWithoutArgument(const std::string& command, const std::string& option) {
  return command + ": option '" + option + "' doesn't allow an argument\r\n" + tryHelp(command);
}
inline std::string writeError(const std::string& command) {
  return command + ": write error on standard output\r\n";
}

// The run-time error report: `number` in its three digits, `location` as
// "0001:0020".
inline const std::string runtimeErrorStart = "Runtime error ";
inline std::string runtimeError(const std::string& number, const std::string& location) {
  return runtimeErrorStart + number + " at " + location + ".\r\n";
}

// What a user's break shows.
inline const std::string breakShown = "^C\r\n";

// A text above as a row of the screen shows it: without its line end.
inline std::string row(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0
             ? text.substr(0, text.size() - 2)
             : text;
}

// A text above as the console writes it without a terminal, to a log:
// each CR LF a LF alone.
inline std::string inLines(const std::string& text) {
  std::string lines;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) continue;  // the LF that follows is kept
    lines += text[at];
  }
  return lines;
}

}  // namespace screen

// The bytes a terminal sends for the keys the tests type.
namespace keys {

inline const std::string enter = "\r";
inline const std::string enterAsLF = "\n";      // as a terminal that does not send CR sends it
inline const std::string backspace = "\x7f";    // DEL, as most terminals send it
inline const std::string backspaceAsBS = "\b";  // as some terminals send it
inline const std::string ctrlA = "\x01";
inline const std::string ctrlB = "\x02";
inline const std::string ctrlC = "\x03";
inline const std::string ctrlD = "\x04";
inline const std::string ctrlE = "\x05";
inline const std::string ctrlF = "\x06";
inline const std::string ctrlS = "\x13";
inline const std::string ctrlZ = "\x1a";
inline const std::string tab = "\t";
inline const std::string escape = "\x1b";
inline const std::string up = "\x1b[A";
inline const std::string left = "\x1b[D";
inline const std::string home = "\x1b[H";
inline const std::string deleteKey = "\x1b[3~";
inline const std::string f5 = "\x1b[15~";
inline const std::string keypadHome = "\x1bOH";
inline const std::string keypadF1 = "\x1bOP";

// `key` pressed `times` times.
inline std::string repeated(const std::string& key, int times) {
  std::string pressed;
  for (int n = 0; n < times; ++n) pressed += key;
  return pressed;
}

}  // namespace keys

}  // namespace qz
