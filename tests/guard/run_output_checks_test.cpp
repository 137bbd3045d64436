// The run's checks before each output, on the fake system: which file
// operations come before a refusal, where its message stands on the screen,
// how a failed allocation and the filter's streams are reported, and which
// files are locked against other runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "run/run_conversion.h"
#include "support/fake_system.h"
#include "support/test_support.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using screen::aborted;
using screen::q1to5Banner;

// A case, named field by field: CheckCase{"what"}.runs(...).shows(...)...
struct CheckCase {
  // The one field without a default, and the first, so that CheckCase{"what"} builds a case which
  // the calls below fill in. It is also the trace text when a check fails.
  const char* what;
  std::vector<std::string> arguments{};
  // Does nothing unless setUp replaces it. The test calls it for every case, and an empty
  // std::function would throw there.
  std::function<void(FakeSystem&)> prepare = [](FakeSystem&) {};
  // Compared whole with what the run showed, so the banner, the progress text and every line end
  // count.
  std::string console{};  // everything the console shows
  std::string standardError{};
  // 0 after a full conversion, 1 after a refusal, and after a run-time error its number: the
  // report with "008" goes with 8.
  int status = 0;
  // A write is logged with its byte count: "write 2" for the two bytes of "in". Reads leave no
  // entry, so an input shows only as open, lock and close.
  std::vector<std::string> log{};  // every file operation, in order
  // The complete set of files, not just the changed ones. Left empty it would demand that no file
  // remains, so each case has to state it.
  std::map<std::string, std::string> filesAfter{};

  // Like the other setters it takes its argument by value, moves it in and returns the case
  // itself, so that calls chain. The end of a chain is a reference to a temporary, which the array
  // element copies before the temporary goes.
  CheckCase& runs(std::vector<std::string> commandLine) {
    arguments = std::move(commandLine);
    return *this;
  }
  // The preparation is only stored here. It runs later, on the system of its own case, after the
  // common documents were put there.
  CheckCase& setUp(std::function<void(FakeSystem&)> preparation) {
    prepare = std::move(preparation);
    return *this;
  }
  CheckCase& shows(std::string shown) {
    console = std::move(shown);
    return *this;
  }
  CheckCase& reports(std::string reported) {
    standardError = std::move(reported);
    return *this;
  }
  CheckCase& exits(int exitStatus) {
    status = exitStatus;
    return *this;
  }
  CheckCase& logs(std::vector<std::string> operations) {
    log = std::move(operations);
    return *this;
  }
  CheckCase& leaves(std::map<std::string, std::string> files) {
    filesAfter = std::move(files);
    return *this;
  }
};

// Each case is a full run on a fake system of its own. The exact log carries most of the proof: a
// lock, cut or create that comes too early, too late or once too often fails the case even when
// screen and files are right.
TEST(RunOutputChecks, RefusalsReportsAndTheOperationsBeforeThem) {
  // B.DOC is there even when a case names only A.DOC, so a run that touched it would show. Neither
  // text is changed by the conversion: "a" comes out as "a", logged as "write 1".
  const std::map<std::string, std::string> documents = {{"A.DOC", "a"}, {"B.DOC", "b"}};
  const CheckCase cases[] = {
      CheckCase{"the name became another name of a later input after it was looked at"}
          .runs({"*.DOC"})
          .setUp([](FakeSystem& s) {
            // The names become one file only when the create is under way, so a look before it
            // finds nothing to refuse. The hook runs at both creates and sets the same pair each
            // time. The handle that the create gave is then closed as B.DOC, which has no open of
            // its own in the log, and nothing was locked, cut or written.
            s.beforeCreate = [&s](const std::string&) { s.samePaths = {{"B.DOC", "A.QZ5"}}; };
          })
          .shows(q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
                 screen::sameFile("B.DOC", "A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "create A.QZ5", "close B.DOC",
                 "close A.DOC"})
          .leaves(documents),
      CheckCase{"the same, quiet: no progress line to end"}
          .runs({"-q", "*.DOC"})
          .setUp([](FakeSystem& s) {
            // The file operations must equal those of the case above. Only the screen differs:
            // with no progress line open, the message comes without the "\r\n" before it.
            s.beforeCreate = [&s](const std::string&) { s.samePaths = {{"B.DOC", "A.QZ5"}}; };
          })
          .shows(screen::sameFile("B.DOC", "A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "create A.QZ5", "close B.DOC",
                 "close A.DOC"})
          .leaves(documents),
      CheckCase{"a dangling link is refused before anything is created"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) { s.danglingLinks = {"A.QZ5"}; })
          .shows(screen::danglingOutput("A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC"})
          .leaves(documents),
      CheckCase{"an allocation that fails continues the progress line with the report"}
          .runs({"B.DOC"})
          .setUp([](FakeSystem& s) {
            // Thrown after the create is logged but before the file exists, so no B.QZ5 is among
            // the files left.
            s.beforeCreate = [](const std::string&) { throw std::bad_alloc(); };
          })
          .shows(q1to5Banner + screen::converting("B.DOC", "B.QZ5") +
                 screen::runtimeError("008", "0003:0010"))
          .reports("")
          .exits(8)
          .logs({"open B.DOC", "lock shared B.DOC", "create B.QZ5"})
          .leaves(documents),
      CheckCase{"standard input is the output of an input: refused before anything is created"}
          .runs({"A.DOC", "-"})
          .setUp([](FakeSystem& s) {
            // A.QZ5 is both what A.DOC would be converted into and what the run has yet to read.
            // Creating it would lose "in".
            s.files["A.QZ5"] = "in";
            // Both standard streams are looked at before the first open, though "-" is the second
            // argument. That is how A.DOC's output can be refused for an input that comes later.
            s.standardInputIs = "A.QZ5";
          })
          .shows(screen::sameFile("standard input", "A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"look at standard input", "look at standard output", "open A.DOC",
                 "lock shared A.DOC"})
          .leaves({{"A.DOC", "a"}, {"B.DOC", "b"}, {"A.QZ5", "in"}}),
      CheckCase{"standard output is another name of a later input"}
          .runs({"-", "A.DOC"})
          .setUp([](FakeSystem& s) {
            // Here the clash is with the stream that the first conversion would write, so the run
            // ends before standard input is even opened. The refusal goes to the console, unlike a
            // filter's run-time errors, which go to standard error.
            s.standardOutputIs = "OUT";
            s.samePaths = {{"A.DOC", "OUT"}};
          })
          .shows(screen::sameFile("A.DOC", "standard output") + aborted)
          .reports("")
          .exits(1)
          .logs({"look at standard input", "look at standard output"})
          .leaves(documents),
      CheckCase{"the filter wrote standard output, which a later input's output is"}
          .runs({"-", "A.DOC"})
          .setUp([](FakeSystem& s) {
            // The fake keeps what is written to standard output under "<stdout>", so A.QZ5 stays
            // empty in the files left although the filter wrote two bytes.
            s.files["A.QZ5"] = "";
            // The clash shows only at the second argument: "-" is converted in full, then A.DOC is
            // opened and locked, and its output turns out to be written already. Hence the message
            // names two inputs and one output, and there is no create.
            s.standardOutputIs = "A.QZ5";
            s.files[FakeSystem::standardInputFile] = "in";
          })
          .shows(screen::sameOutput("standard input", "A.DOC", "A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"look at standard input", "look at standard output", "open standard input",
                 "open standard output", "close <stdin>", "write 2", "close <stdout>", "open A.DOC",
                 "lock shared A.DOC"})
          .leaves({{"A.DOC", "a"},
                   {"A.QZ5", ""},
                   {"B.DOC", "b"},
                   {"<stdin>", "in"},
                   {"<stdout>", "in"}}),
      CheckCase{"every report of a filter run goes to standard error, also a named input's"}
          .runs({"A.DOC", "-"})
          .setUp([](FakeSystem& s) { s.readOnly = {"A.QZ5"}; })
          .shows("")
          .reports(screen::runtimeError("005", "0001:0020"))
          .exits(5)
          .logs({"look at standard input", "look at standard output", "open A.DOC",
                 "lock shared A.DOC", "create A.QZ5", "create A.QZ5"})
          .leaves(documents),
      CheckCase{"a closed standard input is an invalid handle"}
          .runs({"-"})
          .setUp([](FakeSystem& s) { s.standardInputClosed = true; })
          .shows("")
          .reports(screen::runtimeError("006", "0001:0010"))
          .exits(6)
          .logs({"look at standard input", "look at standard output", "open standard input"})
          .leaves(documents),
      CheckCase{"a closed standard output likewise"}
          .runs({"-"})
          .setUp([](FakeSystem& s) { s.standardOutputClosed = true; })
          .shows("")
          .reports(screen::runtimeError("006", "0001:0020"))
          .exits(6)
          .logs({"look at standard input", "look at standard output", "open standard input",
                 "open standard output"})
          .leaves(documents),
      // Another run's files: the input is held before the output is looked
      // at; the output is held on the open file, before it is cut, and a
      // second try with a shared lock tells a reader from a writer.
      CheckCase{"another run writes the output: nothing cut, the refusal on a line of its own"}
          .runs({"*.DOC"})
          .setUp([](FakeSystem& s) {
            s.files["A.QZ5"] = "theirs";
            // An exclusive lock elsewhere fails both tries, the exclusive and the shared one,
            // which means a writer. "theirs" must survive, so the log has no truncate.
            s.lockedByOthers = {{"A.QZ5", LockMode::exclusive}};
          })
          .shows(q1to5Banner + screen::converting("A.DOC", "A.QZ5") + "\r\n" +
                 screen::outputBeingWritten("A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "lock shared A.QZ5", "close A.QZ5", "close A.DOC"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "theirs"}, {"B.DOC", "b"}}),
      CheckCase{"another run reads the output"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) {
            s.files["A.QZ5"] = "theirs";
            // With a shared lock elsewhere the exclusive try fails and the shared one succeeds,
            // which means a reader. The log is the same as for a writer; only the message tells
            // them apart.
            s.lockedByOthers = {{"A.QZ5", LockMode::shared}};
          })
          .shows(screen::outputBeingRead("A.QZ5") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "lock shared A.QZ5", "close A.QZ5", "close A.DOC"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "theirs"}, {"B.DOC", "b"}}),
      CheckCase{"another run writes an input: the outputs before it stay, nothing made for it"}
          .runs({"*.DOC"})
          .setUp([](FakeSystem& s) {
            // An input gets a single shared try, with no second one as for an output. It fails
            // before B.QZ5 is created, while A.QZ5 is already written and closed.
            s.lockedByOthers = {{"B.DOC", LockMode::exclusive}};
          })
          .shows(q1to5Banner + screen::converting("A.DOC", "A.QZ5") + screen::done +
                 screen::inputBeingWritten("B.DOC") + aborted)
          .reports("")
          .exits(1)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "close A.DOC", "write 1", "close A.QZ5", "open B.DOC", "lock shared B.DOC",
                 "close B.DOC"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{"another run reads the input too: both read it"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) {
            // Inputs are locked shared, and shared locks go together. An exclusive lock on the
            // input would make two runs over the same documents refuse each other.
            s.lockedByOthers = {{"A.DOC", LockMode::shared}};
          })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "close A.DOC", "write 1", "close A.QZ5"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{"an existing output is cut only once it is held"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) { s.files["A.QZ5"] = "old output"; })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "truncate A.QZ5", "close A.DOC", "write 1", "close A.QZ5"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{
          "a new output that another run wrote and let go before the lock is cut all the same"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) {
            // The create makes A.QZ5 new, and the longer text appears just before the lock.
            // Whether to cut must therefore be decided from the file once it is held: a plain new
            // output is not truncated, this one is, or the tail of the longer text would stay
            // behind the "a".
            s.beforeLock = [&s](const std::string& path) {
              // The input is locked first. Without this test of the path the text could be there
              // before the create, and the case would be that of an existing output.
              if (path == "A.QZ5") s.files[path] = "another run's longer output";
            };
          })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "truncate A.QZ5", "close A.DOC", "write 1", "close A.QZ5"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{"a file system without locks converts as before"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) {
            s.files["A.QZ5"] = "old output";
            // The lock calls are still made and logged, but their failure is not taken for another
            // run's lock: no shared second try follows, and the old output is cut and replaced.
            s.locksUnsupported = true;
          })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "lock exclusive A.QZ5",
                 "truncate A.QZ5", "close A.DOC", "write 1", "close A.QZ5"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{"an output that is no regular file (a pipe, a device) is never held"}
          .runs({"-q", "A.DOC"})
          .setUp([](FakeSystem& s) {
            s.specialFiles = {"A.QZ5"};
            // This lock would refuse a regular output. The run gets through because it asks for no
            // lock on A.QZ5 at all, nor does it cut it.
            s.lockedByOthers = {{"A.QZ5", LockMode::exclusive}};
          })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"open A.DOC", "lock shared A.DOC", "create A.QZ5", "close A.DOC", "write 1",
                 "close A.QZ5"})
          .leaves({{"A.DOC", "a"}, {"A.QZ5", "a"}, {"B.DOC", "b"}}),
      CheckCase{"the filter's standard streams are never held"}
          .runs({"-"})
          .setUp([](FakeSystem& s) {
            s.files[FakeSystem::standardInputFile] = "in";
            // Either lock would stop the run if the streams were held like named files. The log
            // has no lock entry, and "in" arrives whole.
            s.lockedByOthers = {{FakeSystem::standardInputFile, LockMode::exclusive},
                                {FakeSystem::standardOutputFile, LockMode::exclusive}};
          })
          .shows("")
          .reports("")
          .exits(0)
          .logs({"look at standard input", "look at standard output", "open standard input",
                 "open standard output", "close <stdin>", "write 2", "close <stdout>"})
          .leaves({{"A.DOC", "a"}, {"B.DOC", "b"}, {"<stdin>", "in"}, {"<stdout>", "in"}}),
  };
  for (const CheckCase& c : cases) {
    // All cases fail at the same few checks below, so the trace has to say which one it was.
    SCOPED_TRACE(c.what);
    // New for each case: hooks, locks, log and files left by one case would change the next.
    FakeSystem system;
    // Before prepare, which adds to these files. Assigned after it, the map would wipe out an
    // A.QZ5 that the case had set up.
    system.files = documents;
    c.prepare(system);
    // The fake stands for both system parameters, so it is passed twice, and its file operations
    // and screen texts end up in one object.
    EXPECT_EQ(runConversion(q1to5Profile, c.arguments, system, system), c.status);
    EXPECT_EQ(system.console, c.console);
    EXPECT_EQ(system.standardError, c.standardError);
    EXPECT_EQ(system.log, c.log);
    // Compares the whole map, so an output left behind by a refused run fails the case just as a
    // changed document does.
    EXPECT_EQ(system.files, c.filesAfter);
  }
}

}  // namespace

}  // namespace qz
