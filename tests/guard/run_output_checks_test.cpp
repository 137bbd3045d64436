// The run's checks before each output, on the fake system: which file
// operations come before a refusal, where its message stands on the screen,
// how a failed allocation and the filter's streams are reported, and which
// files are locked against other runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "run/run_conversion.h"
#include "support/fake_system.h"
#include "support/test_support.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using screen::aborted;
using screen::q1to5Banner;

struct CheckCase {
  const char* what;
  std::vector<std::string> arguments;
  std::function<void(FakeSystem&)> setUp;
  std::string console;  // everything the console shows
  std::string standardError;
  int status;
  std::vector<std::string> log;  // every file operation, in order
  std::map<std::string, std::string> filesAfter;
};

TEST(RunOutputChecks, RefusalsReportsAndTheOperationsBeforeThem) {
  const std::map<std::string, std::string> documents = {{"A.DOC", "a"}, {"B.DOC", "b"}};
  const CheckCase cases[] = {
      {"the name became another name of a later input after it was looked at",
       {"*.DOC"},
       [](FakeSystem& s) {
         s.beforeCreate = [&s](const std::string&) { s.samePaths = {{"B.DOC", "A.QZ5"}}; };
       },
       q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
           screen::sameFile("B.DOC", "A.QZ5") + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "create A.QZ5", "close B.DOC",
        "close A.DOC"},
       documents},
      {"the same, quiet: no progress line to end",
       {"-q", "*.DOC"},
       [](FakeSystem& s) {
         s.beforeCreate = [&s](const std::string&) { s.samePaths = {{"B.DOC", "A.QZ5"}}; };
       },
       screen::sameFile("B.DOC", "A.QZ5") + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "create A.QZ5", "close B.DOC",
        "close A.DOC"},
       documents},
      {"a dangling link is refused before anything is created",
       {"-q", "A.DOC"},
       [](FakeSystem& s) { s.danglingLinks = {"A.QZ5"}; },
       "Output file A.QZ5 is a symbolic link to no file.\r\n" + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC"},
       documents},
      {"an allocation that fails continues the progress line with the report",
       {"B.DOC"},
       [](FakeSystem& s) { s.beforeCreate = [](const std::string&) { throw std::bad_alloc(); }; },
       q1to5Banner + screen::converting("B.DOC", "B.QZ5") +
           screen::runtimeError("008", "0003:0010"),
       "",
       8,
       {"open B.DOC", "lock shared B.DOC", "create B.QZ5"},
       documents},
      {"standard input is the output of an input: refused before anything is created",
       {"A.DOC", "-"},
       [](FakeSystem& s) {
         s.files["A.QZ5"] = "in";
         s.standardInputIs = "A.QZ5";
       },
       screen::sameFile("standard input", "A.QZ5") + aborted,
       "",
       1,
       {"look at standard input", "look at standard output", "open A.DOC", "lock shared A.DOC"},
       {{"A.DOC", "a"}, {"B.DOC", "b"}, {"A.QZ5", "in"}}},
      {"standard output is another name of a later input",
       {"-", "A.DOC"},
       [](FakeSystem& s) {
         s.standardOutputIs = "OUT";
         s.samePaths = {{"A.DOC", "OUT"}};
       },
       screen::sameFile("A.DOC", "standard output") + aborted,
       "",
       1,
       {"look at standard input", "look at standard output"},
       documents},
      {"the filter wrote standard output, which a later input's output is",
       {"-", "A.DOC"},
       [](FakeSystem& s) {
         s.files["A.QZ5"] = "";
         s.standardOutputIs = "A.QZ5";
         s.files[FakeSystem::standardInputFile] = "in";
       },
       screen::sameOutput("standard input", "A.DOC", "A.QZ5") + aborted,
       "",
       1,
       {"look at standard input", "look at standard output", "open standard input",
        "open standard output", "close <stdin>", "write 2", "close <stdout>", "open A.DOC",
        "lock shared A.DOC"},
       {{"A.DOC", "a"}, {"A.QZ5", ""}, {"B.DOC", "b"}, {"<stdin>", "in"}, {"<stdout>", "in"}}},
      {"every report of a filter run goes to standard error, also a named input's",
       {"A.DOC", "-"},
       [](FakeSystem& s) { s.readOnly = {"A.QZ5"}; },
       "",
       screen::runtimeError("005", "0001:0020"),
       5,
       {"look at standard input", "look at standard output", "open A.DOC", "lock shared A.DOC",
        "create A.QZ5", "create A.QZ5"},
       documents},
      {"a closed standard input is an invalid handle",
       {"-"},
       [](FakeSystem& s) { s.standardInputClosed = true; },
       "",
       screen::runtimeError("006", "0001:0010"),
       6,
       {"look at standard input", "look at standard output", "open standard input"},
       documents},
      {"a closed standard output likewise",
       {"-"},
       [](FakeSystem& s) { s.standardOutputClosed = true; },
       "",
       screen::runtimeError("006", "0001:0020"),
       6,
       {"look at standard input", "look at standard output", "open standard input",
        "open standard output"},
       documents},
      // Another run's files: the input is held before the output is looked
      // at; the output is held on the open file, before it is cut, and a
      // second try with a shared lock tells a reader from a writer.
      {"another run writes the output: nothing cut, the refusal on a line of its own",
       {"*.DOC"},
       [](FakeSystem& s) {
         s.files["A.QZ5"] = "theirs";
         s.lockedByOthers = {{"A.QZ5", LockMode::exclusive}};
       },
       q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
           "Output file A.QZ5 is being written by another run.\r\n" + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
        "lock shared A.QZ5", "close A.QZ5", "close A.DOC"},
       {{"A.DOC", "a"}, {"A.QZ5", "theirs"}, {"B.DOC", "b"}}},
      {"another run reads the output",
       {"-q", "A.DOC"},
       [](FakeSystem& s) {
         s.files["A.QZ5"] = "theirs";
         s.lockedByOthers = {{"A.QZ5", LockMode::shared}};
       },
       "Output file A.QZ5 is being read by another run.\r\n" + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
        "lock shared A.QZ5", "close A.QZ5", "close A.DOC"},
       {{"A.DOC", "a"}, {"A.QZ5", "theirs"}, {"B.DOC", "b"}}},
      {"another run writes an input: the outputs before it stay, nothing made for it",
       {"*.DOC"},
       [](FakeSystem& s) {
         s.lockedByOthers = {{"B.DOC", LockMode::exclusive}};
       },
       q1to5Banner + screen::converting("A.DOC", "A.QZ5") + screen::done +
           "Input file B.DOC is being written by another run.\r\n" + aborted,
       "",
       1,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5", "close A.DOC",
        "write 1", "close A.QZ5", "open B.DOC", "lock shared B.DOC", "close B.DOC"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"another run reads the input too: both read it",
       {"-q", "A.DOC"},
       [](FakeSystem& s) {
         s.lockedByOthers = {{"A.DOC", LockMode::shared}};
       },
       "",
       "",
       0,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5", "close A.DOC",
        "write 1", "close A.QZ5"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"an existing output is cut only once it is held",
       {"-q", "A.DOC"},
       [](FakeSystem& s) { s.files["A.QZ5"] = "old output"; },
       "",
       "",
       0,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5", "truncate A.QZ5",
        "close A.DOC", "write 1", "close A.QZ5"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"a new output that another run wrote and let go before the lock is cut all the same",
       {"-q", "A.DOC"},
       [](FakeSystem& s) {
         s.beforeLock = [&s](const std::string& path) {
           if (path == "A.QZ5") s.files[path] = "another run's longer output";
         };
       },
       "",
       "",
       0,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5", "truncate A.QZ5",
        "close A.DOC", "write 1", "close A.QZ5"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"a file system without locks converts as before",
       {"-q", "A.DOC"},
       [](FakeSystem& s) {
         s.files["A.QZ5"] = "old output";
         s.locksUnsupported = true;
       },
       "",
       "",
       0,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5", "truncate A.QZ5",
        "close A.DOC", "write 1", "close A.QZ5"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"an output that is no regular file (a pipe, a device) is never held",
       {"-q", "A.DOC"},
       [](FakeSystem& s) {
         s.specialFiles = {"A.QZ5"};
         s.lockedByOthers = {{"A.QZ5", LockMode::exclusive}};
       },
       "",
       "",
       0,
       {"open A.DOC", "lock shared A.DOC", "create A.QZ5", "close A.DOC", "write 1", "close A.QZ5"},
       {{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}},
      {"the filter's standard streams are never held",
       {"-"},
       [](FakeSystem& s) {
         s.files[FakeSystem::standardInputFile] = "in";
         s.lockedByOthers = {{FakeSystem::standardInputFile, LockMode::exclusive},
                             {FakeSystem::standardOutputFile, LockMode::exclusive}};
       },
       "",
       "",
       0,
       {"look at standard input", "look at standard output", "open standard input",
        "open standard output", "close <stdin>", "write 2", "close <stdout>"},
       {{"A.DOC", "a"}, {"B.DOC", "b"}, {"<stdin>", "in"}, {"<stdout>", "in"}}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem system;
    system.files = documents;
    c.setUp(system);
    EXPECT_EQ(runConversion(q1to5Profile, c.arguments, system, system), c.status);
    EXPECT_EQ(system.console, c.console);
    EXPECT_EQ(system.standardError, c.standardError);
    EXPECT_EQ(system.log, c.log);
    EXPECT_EQ(system.files, c.filesAfter);
  }
}

}  // namespace

}  // namespace qz
