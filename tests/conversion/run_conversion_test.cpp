/*
 * Drives runConversion with an in-memory FakeSystem, passed for both of its system parameters, and
 * compares the returned status, the console text and the file map with exact expected values.
 * Tables hold most of the cases, and each row gets a fresh FakeSystem, so no row sees the files,
 * faults or records of another. Failures and breaks are arranged before the call by count, such as
 * the second open or the first read, which fixes the point of the run they hit. A test therefore
 * has to fill in the fake completely before it calls runConversion, and read its records
 * afterwards.
 */
#include "run/run_conversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "support/fake_system.h"
#include "support/test_support.h"
#include "ventura/qztovp_profile.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using screen::aborted;
using screen::converting;
using screen::done;
using screen::q1to5Banner;
using screen::q1to5Usage;
// Closes the screen of a run that got through all its inputs. In the table below it goes with
// status 0, `aborted` takes its place with status 1, and the usage row has neither.
const std::string end = screen::endLine("Q1TO5");

// One run of q1to5Profile from a given set of files. Both maps are complete pictures of the file
// system, from path to contents, so a row repeats its untouched inputs in filesAfter.
struct RunCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  std::string screen;  // after the banner
  int status;
  // Compared as a whole map: a stray output, a lost input or changed contents each fail the row.
  std::map<std::string, std::string> filesAfter;
};

TEST(RunConversion, ScreenStatusAndFiles) {
  // The expected contents follow from the profile: "a\x80" becomes "aA", while plain letters stay
  // as they are. The output name swaps the extension for QZ5 and drops the directory, so A.DOC,
  // A.OLD and docs/A.DOC all lead to A.QZ5, which is what the sameOutput rows rely on. Status 1
  // does not undo earlier work: the outputs finished before a refusal stay in filesAfter.
  const RunCase cases[] = {
      {"usage", {{"A.DOC", "a"}}, {}, q1to5Usage, 0, {{"A.DOC", "a"}}},
      {"an empty argument is a pattern that matches nothing",
       {{"A.DOC", "a"}},
       {""},
       screen::fileMissing + aborted,
       1,
       {{"A.DOC", "a"}}},
      {"an empty argument after others ends the run there",
       {{"A.DOC", "a"}},
       {"A.DOC", "", "A.DOC"},
       converting("A.DOC", "A.QZ5") + done + screen::fileMissing + aborted,
       1,
       {{"A.DOC", "a"}, {"A.QZ5", "a"}}},
      {"two files",
       {{"A.DOC", "a\x80"}, {"B.DOC", "b"}},
       {"*.DOC"},
       converting("A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5") + done + end,
       0,
       {{"A.DOC", "a\x80"}, {"B.DOC", "b"}, {"A.QZ5", "aA"}, {"B.QZ5", "b"}}},
      {"every argument is a pattern, in turn, with one end line",
       {{"A.DOC", "a"}, {"B.DOC", "b"}, {"C.DOC", "c"}},
       {"B.DOC", "A.DOC", "C.DOC"},
       converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") + done +
           converting("C.DOC", "C.QZ5") + done + end,
       0,
       {{"A.DOC", "a"},
        {"B.DOC", "b"},
        {"C.DOC", "c"},
        {"A.QZ5", "a"},
        {"B.QZ5", "b"},
        {"C.QZ5", "c"}}},
      {"an input named twice would make its output twice: the second time is refused",
       {{"A.DOC", "a"}, {"B.DOC", "b"}},
       {"B.DOC", "A.DOC", "B.DOC"},
       converting("B.DOC", "B.QZ5") + done + converting("A.DOC", "A.QZ5") + done +
           screen::sameOutput("B.DOC", "B.DOC", "B.QZ5") + aborted,
       1,
       {{"A.DOC", "a"}, {"B.DOC", "b"}, {"A.QZ5", "a"}, {"B.QZ5", "b"}}},
      {"a later argument that matches nothing ends the run",
       {{"A.DOC", "a"}, {"B.DOC", "b"}},
       {"A.DOC", "X.DOC", "B.DOC"},
       converting("A.DOC", "A.QZ5") + done + screen::fileMissing + aborted,
       1,
       {{"A.DOC", "a"}, {"B.DOC", "b"}, {"A.QZ5", "a"}}},
      {"every pattern is searched before the first output is made",
       {{"A.DOC", "a"}},
       {"A.DOC", "A.*"},
       converting("A.DOC", "A.QZ5") + done + screen::sameOutput("A.DOC", "A.DOC", "A.QZ5") +
           aborted,
       1,
       {{"A.DOC", "a"}, {"A.QZ5", "a"}}},
      {"an output that existed before the run is met by the search and refused",
       {{"A.DOC", "a"}, {"A.QZ5", "old"}},
       {"A.*"},
       converting("A.DOC", "A.QZ5") + done + screen::q1to5Refusal + aborted,
       1,
       {{"A.DOC", "a"}, {"A.QZ5", "a"}}},
      {"a name that looks like an option, after --",
       {{"-report.DOC", "r"}},
       {"--", "-report.DOC"},
       converting("-report.DOC", "-report.QZ5") + done + end,
       0,
       {{"-report.DOC", "r"}, {"-report.QZ5", "r"}}},
      {"the output lands in the current directory",
       {{"docs/LETTER.DOC", "l"}},
       {"docs/LETTER.DOC"},
       converting("docs/LETTER.DOC", "LETTER.QZ5") + done + end,
       0,
       {{"docs/LETTER.DOC", "l"}, {"LETTER.QZ5", "l"}}},
      {"a name without a dot",
       {{"README", "r"}},
       {"README"},
       converting("README", "README.QZ5") + done + end,
       0,
       {{"README", "r"}, {"README.QZ5", "r"}}},
      {"a later input whose output an earlier one made is refused, the earlier output kept",
       {{"A.DOC", "first"}, {"A.OLD", "second"}},
       {"A.*"},
       converting("A.DOC", "A.QZ5") + done + screen::sameOutput("A.DOC", "A.OLD", "A.QZ5") +
           aborted,
       1,
       {{"A.DOC", "first"}, {"A.OLD", "second"}, {"A.QZ5", "first"}}},
      {"likewise across patterns and directories",
       {{"A.DOC", "first"}, {"docs/A.DOC", "second"}},
       {"A.DOC", "docs/A.DOC"},
       converting("A.DOC", "A.QZ5") + done + screen::sameOutput("A.DOC", "docs/A.DOC", "A.QZ5") +
           aborted,
       1,
       {{"A.DOC", "first"}, {"docs/A.DOC", "second"}, {"A.QZ5", "first"}}},
      {"refusal mid-run",
       {{"A.DOC", "a"}, {"B.QZ5", "b"}, {"C.DOC", "c"}},
       {"*.*"},
       converting("A.DOC", "A.QZ5") + done + screen::q1to5Refusal + aborted,
       1,
       {{"A.DOC", "a"}, {"B.QZ5", "b"}, {"C.DOC", "c"}, {"A.QZ5", "a"}}},
      {"lower-case extension refused",
       {{"b.qz5", "b"}},
       {"b.qz5"},
       screen::q1to5Refusal + aborted,
       1,
       {{"b.qz5", "b"}}},
      {"the directory part is searched too",
       {{"OLD.QZ5/A.DOC", "a"}},
       {"OLD.QZ5/A.DOC"},
       screen::q1to5Refusal + aborted,
       1,
       {{"OLD.QZ5/A.DOC", "a"}}},
      {"mixed case is not refused",
       {{"a.Qz5", "m"}},
       {"a.Qz5"},
       converting("a.Qz5", "a.QZ5") + done + end,
       0,
       {{"a.Qz5", "m"}, {"a.QZ5", "m"}}},
      {"missing directory", {}, {"NODIR/*.DOC"}, screen::directoryMissing + aborted, 1, {}},
      {"no match", {{"A.TXT", "t"}}, {"*.DOC"}, screen::fileMissing + aborted, 1, {{"A.TXT", "t"}}},
      {"control bytes in names are shown as ?",
       {{"A\x1B[2J\x7F.DOC", "x"}},
       {"A*"},
       converting("A?[2J?.DOC", "A?[2J?.QZ5") + done + end,
       0,
       {{"A\x1B[2J\x7F.DOC", "x"}, {"A\x1B[2J\x7F.QZ5", "x"}}},
  };
  for (const RunCase& c : cases) {
    FakeSystem system;
    system.files = c.files;
    // The empty string stands for the current directory, and the others end in a slash. NODIR/ is
    // left out on purpose, so that its row gets directoryMissing and not fileMissing.
    system.directories = {"", "docs/", "OLD.QZ5/"};
    EXPECT_EQ(runConversion(q1to5Profile, c.arguments, system, system), c.status) << c.what;
    EXPECT_EQ(system.console, q1to5Banner + c.screen) << c.what;
    EXPECT_EQ(system.files, c.filesAfter) << c.what;
    // Refusals and failed searches show on the console alone. This differs from a runtime error,
    // whose report also reaches standard output, as FailedFileOperationContinuesTheProgressLine
    // checks.
    EXPECT_EQ(system.standardOutput, "") << c.what;
  }
}

// No arguments at all means usage with status 0. This runs the other profile, since the table
// above has the same case for q1to5Profile.
TEST(RunConversion, UsageTouchesNoFile) {
  FakeSystem system;
  EXPECT_EQ(runConversion(q5to1Profile, {}, system, system), 0);
  EXPECT_EQ(system.console, screen::q5to1Banner + screen::q5to1Usage);
  EXPECT_TRUE(system.log.empty());
  EXPECT_TRUE(system.calls.empty());
}

TEST(RunConversion, BannerWidths) {
  for (const auto* profile : {&q1to5Profile, &q5to1Profile}) {
    EXPECT_EQ(profile->bannerLines[0].size(), 31u);
    EXPECT_EQ(profile->bannerLines[2].size(), 31u);
    EXPECT_EQ(profile->bannerLines[3].size(), 31u);
  }
  EXPECT_EQ(q1to5Profile.bannerLines[1].size(), 31u);
  EXPECT_EQ(q5to1Profile.bannerLines[1].size(), 29u);
}

// The output name is another name of an input of the run: this one (as on
// a case-insensitive file system), or one still to come, in the directory
// searched or named by a later pattern. Nothing is created for it: only the
// input was opened, to know what is read.
TEST(RunConversion, OutputThatIsAnInputOfTheRunIsRefusedUntouched) {
  const struct {
    const char* what;
    std::vector<std::string> patterns;
    // Two paths the fake is to treat as one file: first the input's name, then the output name
    // that collides with it.
    std::pair<std::string, std::string> sameFile;
    // No converting line comes before the refusal, so the comparison with the inputs has to happen
    // before progress is shown.
    std::string screen;
    std::string opened;  // the one file opened, and held while it is read
  } cases[] = {
      {"the input itself",
       {"a.Qz5"},
       {"a.Qz5", "a.QZ5"},
       screen::sameFile("a.Qz5", "a.QZ5") + aborted,
       "a.Qz5"},
      {"an input still to come",
       {"docs/*.DOC"},
       {"docs/B.DOC", "A.QZ5"},
       screen::sameFile("docs/B.DOC", "A.QZ5") + aborted,
       "docs/A.DOC"},
      {"an input of a later pattern",
       {"docs/A.DOC", "docs/B.DOC"},
       {"docs/B.DOC", "A.QZ5"},
       screen::sameFile("docs/B.DOC", "A.QZ5") + aborted,
       "docs/A.DOC"},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.files = {{"a.Qz5", "document"}, {"docs/A.DOC", "a"}, {"docs/B.DOC", "b"}};
    system.directories = {"", "docs/"};
    // As strings, docs/B.DOC and A.QZ5 have nothing in common. This entry is what makes them one
    // file, so a check that compared names alone would let docs/A.DOC be converted over
    // docs/B.DOC.
    system.samePaths = {c.sameFile};
    const auto filesBefore = system.files;
    EXPECT_EQ(runConversion(q1to5Profile, c.patterns, system, system), 1) << c.what;
    EXPECT_EQ(system.console, q1to5Banner + c.screen) << c.what;
    EXPECT_EQ(system.files, filesBefore) << c.what;
    // The log is compared in full and in order: the input is opened, then locked shared, and no
    // entry for an output follows. In the last two rows the opened file is docs/A.DOC, although
    // the clash is with docs/B.DOC, which is still waiting its turn.
    EXPECT_EQ(system.log, (std::vector<std::string>{"open " + c.opened, "lock shared " + c.opened}))
        << c.what;
  }
}

TEST(RunConversion, FailedFileOperationContinuesTheProgressLine) {
  FakeSystem system;
  system.files = {{"A.DOC", "a"}, {"B.DOC", "b"}, {"C.DOC", "c"}};
  // The second open fails, which is that of B.DOC: A.DOC is finished by then, so making A.QZ5 does
  // not count as an open here.
  system.faults = {{FileService::open, 2, ENOENT}};
  // The status is the number of the runtime error, 002 in the report.
  EXPECT_EQ(runConversion(q1to5Profile, {"*.DOC"}, system, system), 2);
  const std::string report = screen::runtimeError("002", "0001:0010");
  EXPECT_EQ(system.console, q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                converting("B.DOC", "B.QZ5") + report);
  // The same report goes to two places, after the unfinished progress line on the console and by
  // itself on standard output.
  EXPECT_EQ(system.standardOutput, report);
  // Indexing adds an empty entry if the file is missing, and the comparison with "a" then fails.
  // The absent files below are checked with count, which adds nothing.
  EXPECT_EQ(system.files["A.QZ5"], "a");
  EXPECT_EQ(system.files.count("B.QZ5"), 0u);
  EXPECT_EQ(system.files.count("C.QZ5"), 0u);
}

TEST(RunConversion, BreakIsActedOnAtTheNextConsoleWrite) {
  struct BreakCase {
    const char* what;
    int atConsoleWrite;
    int atRead;
    std::string screen;
    std::vector<std::string> outputs;
  };
  const BreakCase cases[] = {
      {"during the banner", 2, -1, "\r\n" + screen::productLine + "\r\n" + screen::breakShown, {}},
      {"during a conversion: the file completes first",
       -1,
       1,
       q1to5Banner + converting("A.DOC", "A.QZ5") + screen::done + screen::breakShown,
       {"A.QZ5"}},
      {"during the second conversion",
       -1,
       3,
       q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5") +
           screen::done + screen::breakShown,
       {"A.QZ5", "B.QZ5"}},
  };
  for (const BreakCase& c : cases) {
    FakeSystem system;
    system.files = {{"A.DOC", "a"}, {"B.DOC", "b"}, {"C.DOC", "c"}};
    system.breakAfterConsoleWrites = c.atConsoleWrite;
    system.breakAtRead = c.atRead;
    EXPECT_EQ(runConversion(q1to5Profile, {"*.DOC"}, system, system), 255) << c.what;
    EXPECT_EQ(system.console, c.screen) << c.what;
    // Files that must exist despite the break. C.QZ5 must be missing in each row, since even the
    // latest break comes while B.DOC is converted.
    for (const std::string& output : c.outputs) EXPECT_EQ(system.files.count(output), 1u) << c.what;
    EXPECT_EQ(system.files.count("C.QZ5"), 0u) << c.what;
  }
}

// A quiet run writes nothing on its way, yet a break still ends it at the
// places where the progress would have been written.
TEST(RunConversion, QuietRunStillActsOnTheBreak) {
  FakeSystem system;
  system.files = {{"A.DOC", "a"}, {"B.DOC", "b"}};
  // The first read belongs to A.DOC, so A.QZ5 is completed and B.DOC is not begun.
  system.breakAtRead = 1;
  EXPECT_EQ(runConversion(q1to5Profile, {"-q", "*.DOC"}, system, system), 255);
  // -q drops the banner and the progress lines, but not the text of the break.
  EXPECT_EQ(system.console, screen::breakShown);
  EXPECT_EQ(system.files.count("A.QZ5"), 1u);
  EXPECT_EQ(system.files.count("B.QZ5"), 0u);
}

TEST(RunConversion, KeepDateCopiesEachInputsDateAndAFailureIsARuntimeError) {
  FakeSystem system;
  system.files = {{"A.DOC", "a"}, {"B.DOC", "b"}};
  EXPECT_EQ(runConversion(q1to5Profile, {"-k", "*.DOC"}, system, system), 0);
  // Maps each output to the input whose date it was given.
  EXPECT_EQ(system.dates,
            (std::map<std::string, std::string>{{"A.QZ5", "A.DOC"}, {"B.QZ5", "B.DOC"}}));

  FakeSystem failing;
  failing.files = {{"A.DOC", "a"}};
  failing.faults = {{FileService::setDate, 1, EACCES}};
  // EACCES is 13 on Linux, yet the status is 5: the status is the program's own error number, not
  // errno.
  EXPECT_EQ(runConversion(q1to5Profile, {"--keep-date", "A.DOC"}, failing, failing), 5);
  // There is no `done` before the report, so the date is set before the conversion is announced as
  // finished.
  EXPECT_EQ(failing.console,
            q1to5Banner + converting("A.DOC", "A.QZ5") + screen::runtimeError("005", "0001:0080"));
  // The contents were already written when setting the date failed, and the output is kept.
  EXPECT_EQ(failing.files["A.QZ5"], "a");
}

// The filter: standard input to standard output, a silent console, and a
// failure reported on standard error, since standard output holds data.
// The console is not written at all, not even the empty writes of a quiet
// run; a break is still acted on.
TEST(RunConversion, FilterReportsFailuresOnStandardError) {
  FakeSystem system;
  // The fake keeps both streams of the filter as entries of `files` under special names. Converted
  // data is therefore found there, while `standardOutput` holds messages.
  system.files = {{FakeSystem::standardInputFile, "a\x80"}};
  EXPECT_EQ(runConversion(q1to5Profile, {"-"}, system, system), 0);
  EXPECT_EQ(system.consoleWrites(), 0);
  EXPECT_EQ(system.files[FakeSystem::standardOutputFile], "aA");

  FakeSystem interrupted;
  interrupted.files = {{FakeSystem::standardInputFile, "a"}};
  interrupted.breakAtRead = 1;
  EXPECT_EQ(runConversion(q1to5Profile, {"-"}, interrupted, interrupted), 255);
  // The break text is the one thing a filter run puts on the console.
  EXPECT_EQ(interrupted.console, screen::breakShown);

  FakeSystem failing;
  failing.files = {{FakeSystem::standardInputFile, "a"}};
  failing.faults = {{FileService::read, 1, EIO}};
  EXPECT_EQ(runConversion(q1to5Profile, {"-"}, failing, failing), 161);
  EXPECT_EQ(failing.standardError, screen::runtimeError("161", "0001:0030"));
  // With file arguments this report would go to standard output. Here it must not, or it would mix
  // with the converted data.
  EXPECT_EQ(failing.standardOutput, "");
  EXPECT_EQ(failing.console, "");
}

// An argument that names no option: the complaint and the way to the help
// on standard error, as GNU tools word them, status 1, and nothing else at
// all: no banner, no search, no file touched, whatever else is given.
TEST(RunConversion, ArgumentThatNamesNoOptionIsRefusedBeforeAnything) {
  // The bad argument stands first, last, alone or after valid options, and the outcome is the
  // same, so the arguments have to be checked as a whole before any is acted on.
  const struct {
    const ConversionProfile* profile;
    std::vector<std::string> arguments;
    std::string standardError;
  } cases[] = {
      {&q1to5Profile,
       {"-h"},
       "q1to5: invalid option -- 'h'\nTry 'q1to5 --help' for more information.\n"},
      {&q5to1Profile,
       {"A.DOC", "-x"},
       "q5to1: invalid option -- 'x'\nTry 'q5to1 --help' for more information.\n"},
      {&qztovpProfile,
       {"--hlep"},
       "qztovp: unrecognized option '--hlep'\nTry 'qztovp --help' for more information.\n"},
      {&qztovpProfile,
       {"-q", "-", "--help=foo"},
       "qztovp: option '--help' doesn't allow an argument\n"
       "Try 'qztovp --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    // Both a matching file and standard input are supplied, so a run that started in spite of the
    // bad argument would have something to convert and would change the files.
    system.files = {{"A.DOC", "a"}, {FakeSystem::standardInputFile, "b"}};
    const auto filesBefore = system.files;
    EXPECT_EQ(runConversion(*c.profile, c.arguments, system, system), 1) << c.standardError;
    EXPECT_EQ(system.standardError, c.standardError);
    EXPECT_EQ(system.console, "") << c.standardError;
    EXPECT_EQ(system.standardOutput, "") << c.standardError;
    EXPECT_EQ(system.files, filesBefore) << c.standardError;
    EXPECT_TRUE(system.calls.empty()) << c.standardError;
    EXPECT_EQ(system.keyReads, 0) << c.standardError;
  }
}

// QZTOVP given an empty name searches for it, as for any name: it does not
// ask for another.
TEST(RunConversion, EmptyNameIsSearchedNotPrompted) {
  FakeSystem system;
  system.files = {{"A.DOC", "a"}};
  // An answer is waiting at the keyboard. If the program did prompt, it would read this name and
  // convert A.DOC to A.TXT, and the last checks would fail.
  system.keys = "A.DOC\r";
  EXPECT_EQ(runConversion(qztovpProfile, {""}, system, system), 1);
  const std::string failedSearch = screen::fileMissing + aborted;
  // Guards the subtraction below: with a shorter console the unsigned difference would wrap round
  // and substr would throw.
  ASSERT_GE(system.console.size(), failedSearch.size());
  EXPECT_EQ(system.console.substr(system.console.size() - failedSearch.size()), failedSearch);
  EXPECT_EQ(system.console.find(screen::promptLabel), std::string::npos);
  EXPECT_EQ(system.keyReads, 0);
  EXPECT_EQ(system.files.count("A.TXT"), 0u);
}

TEST(RunConversion, HelpToAFullStandardOutputFails) {
  FakeSystem system;
  // Makes writing the help text fail. The run must then return 1 and complain on standard error,
  // not report success for help nobody received.
  system.answerFails = true;
  EXPECT_EQ(runConversion(qztovpProfile, {"--help"}, system, system), 1);
  EXPECT_EQ(system.standardError, "qztovp: write error on standard output\n");
  EXPECT_EQ(system.console, "");
}

}  // namespace

}  // namespace qz
