// Every file operation of a run made to fail, at every place where it can
// fail, with every class of system error: the real programs' runs
// (qz_fault_run) on a pseudo-terminal and on real files, with the fault
// injected into one call. Each case checks the report, the exit status, the
// screen, the files left behind and the terminal mode.
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "run/convert_file.h"
#include "run/run_messages.h"
#include "support/fault_injecting_files.h"
#include "support/fault_test_files.h"
#include "support/pty_driver.h"
#include "ventura/qztovp_profile.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::bannerScreen;
using faults::converting;
using faults::done;
using faults::Scratch;
using faults::transformed;
using screen::aborted;

struct Program {
  const char* name;  // as qz_fault_run takes it
  const ConversionProfile& profile;
};
const Program programs[] = {
    {"q1to5", q1to5Profile},
    {"q5to1", q5to1Profile},
    {"qztovp", qztovpProfile},
};

// One errno value for each DOS number of the platform's table, and the
// number expected where the operation reads the disk and where it writes.
struct ErrnoClass {
  int value;
  const char* name;
  int onReading;  // open, read
  int onWriting;  // create, write, close, delete
};
const ErrnoClass errnoClasses[] = {
    {ENOENT, "ENOENT", 2, 2},     {ENOTDIR, "ENOTDIR", 3, 3},   {EMFILE, "EMFILE", 4, 4},
    {EACCES, "EACCES", 5, 5},     {EBADF, "EBADF", 6, 6},       {EEXIST, "EEXIST", 80, 80},
    {ENOSPC, "ENOSPC", 101, 101}, {EROFS, "EROFS", 150, 150},   {ENXIO, "ENXIO", 152, 152},
    {EIO, "EIO", 161, 160},       {EINVAL, "EINVAL", 162, 162},
};

// The run converts A.DOC, then B.DOC, in which the fault strikes, and would
// go on to C.DOC. B.DOC is read in three pieces: two whole chunks and a
// tail; its first bytes are all above 127 so that QZTOVP codes them.
std::string pieceOfB(std::size_t size, int seed) {
  std::string piece(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(
        i < 512 ? 0x80 + (i + static_cast<std::size_t>(seed)) % 128 : (i * 7 + 0x21) % 256);
    piece[i] = static_cast<char>(byte == 0x1A ? 0x1B : byte);
  }
  return piece;
}
const std::vector<std::string> piecesOfB = {pieceOfB(inputChunkSize, 1),
                                            pieceOfB(inputChunkSize, 2), pieceOfB(300, 3)};
const std::string documentA = "A\x80\xE0\r\n";
const std::string documentC = "C";

std::string documentB() { return piecesOfB[0] + piecesOfB[1] + piecesOfB[2]; }

// Where the fault strikes, counted over the run: A.DOC takes open 1, create
// 1, reads 1-2, write 1 and closes 1-2; B.DOC takes open 2, create 2, reads
// 3-6 (three pieces and the end of the file), writes 2-4 (the whole output
// blocks of the first two pieces, each once the next read brought more, and
// the rest at the close) and closes 3-4 (input, then output).
struct FaultPoint {
  const char* what;
  FileService service;
  int nthCall;
  bool reads;  // the operation reads the disk (an EIO there is a read fault)
  CheckSite site;
  bool outputCreated;
  std::size_t piecesKept;  // pieces of B whose output is written, to its last whole block
};
const FaultPoint faultPoints[] = {
    {"OpenOfTheInput", FileService::open, 2, true, CheckSite::openInput, false, 0},
    {"CreateOfTheOutput", FileService::create, 2, false, CheckSite::createOutput, false, 0},
    {"FirstRead", FileService::read, 3, true, CheckSite::readInput, true, 0},
    // The output of the first piece is still waiting to be written: lost.
    {"ReadAfterOneBuffer", FileService::read, 4, true, CheckSite::readInput, true, 0},
    {"ReadAfterTwoBuffers", FileService::read, 5, true, CheckSite::readInput, true, 1},
    {"ReadAtTheEndOfTheFile", FileService::read, 6, true, CheckSite::readInput, true, 2},
    {"WriteOfTheFirstBuffer", FileService::write, 2, false, CheckSite::writeOutput, true, 0},
    {"WriteOfTheSecondBuffer", FileService::write, 3, false, CheckSite::writeOutput, true, 1},
    {"FinalWriteAtTheClose", FileService::write, 4, false, CheckSite::flushOutput, true, 2},
    {"CloseOfTheInput", FileService::close, 3, false, CheckSite::closeInput, true, 2},
    {"CloseOfTheOutput", FileService::close, 4, false, CheckSite::closeOutput, true, 3},
};

// Test names show the place, not the bytes of the record.
void PrintTo(const FaultPoint& point, std::ostream* out) { *out << point.what; }

// What a failing write takes before it fails: for QZTOVP this cuts a
// five-byte code after its third byte.
constexpr std::size_t shortWrite = 1003;

std::string serviceName(FileService service) {
  switch (service) {
    case FileService::openDirectory:
      return "openDirectory";
    case FileService::list:
      return "list";
    case FileService::lookAt:
      return "lookAt";
    case FileService::open:
      return "open";
    case FileService::create:
      return "create";
    case FileService::createNew:
      return "createNew";
    case FileService::read:
      return "read";
    case FileService::write:
      return "write";
    case FileService::lock:
      return "lock";
    case FileService::close:
      return "close";
    case FileService::remove:
      return "remove";
  }
  return "";
}

std::string faultArgument(FileService service, int nthCall, int errnoValue,
                          std::size_t accepted = 0) {
  std::string argument =
      serviceName(service) + ":" + std::to_string(nthCall) + ":" + std::to_string(errnoValue);
  if (accepted > 0) argument += ":" + std::to_string(accepted);
  return argument;
}

pty::Result runFaulty(const Scratch& scratch, const Program& program,
                      const std::vector<std::string>& faults,
                      const std::vector<std::string>& arguments,
                      pty::Output output = pty::Output::pipe,
                      std::optional<pty::Trigger> trigger = std::nullopt) {
  std::vector<std::string> runArguments = {program.name};
  runArguments.insert(runArguments.end(), faults.begin(), faults.end());
  runArguments.push_back("--");
  runArguments.insert(runArguments.end(), arguments.begin(), arguments.end());
  pty::Request request = runRequest(QZ_FAULT_RUN_PATH, std::move(runArguments), scratch.path());
  request.output = output;
  request.trigger = std::move(trigger);
  request.killAfterSeconds = 30;
  pty::Result result = pty::run(request);
  expectModeKept(result);
  EXPECT_TRUE(result.exited) << "died of signal " << result.termSignal;
  return result;
}

std::string outputName(const Program& program, const std::string& stem) {
  return stem + std::string(program.profile.outputExtension);
}

class FaultMatrix : public testing::TestWithParam<FaultPoint> {};

// For every program and errno class (and, at a write, a short write): the
// report alone on standard output, its number as the status, the progress
// line left open, A's output complete, B's output as the rules say, C not
// converted, the inputs untouched and the terminal as it was.
TEST_P(FaultMatrix, ReportStatusScreenAndFiles) {
  const FaultPoint& point = GetParam();
  struct Injection {
    std::string what;
    int errnoValue;
    std::size_t accepted;
    int number;
  };
  std::vector<Injection> injections;
  for (const ErrnoClass& errnoClass : errnoClasses) {
    // A create that finds a file under the name opens that file instead.
    if (point.service == FileService::create && errnoClass.value == EEXIST) continue;
    // An open that finds no descriptor left closes the directories the run
    // holds and tries again.
    if ((point.service == FileService::create || point.service == FileService::open) &&
        errnoClass.value == EMFILE) {
      continue;
    }
    injections.push_back({errnoClass.name, errnoClass.value, 0,
                          point.reads ? errnoClass.onReading : errnoClass.onWriting});
  }
  if (point.service == FileService::write) {
    injections.push_back({"short write", EIO, shortWrite, 101});
  }

  for (const Program& program : programs) {
    for (const Injection& injection : injections) {
      SCOPED_TRACE(std::string(program.name) + ", " + injection.what);
      Scratch scratch;
      scratch.write("A.DOC", documentA);
      scratch.write("B.DOC", documentB());
      scratch.write("C.DOC", documentC);
      const std::string outA = outputName(program, "A");
      const std::string outB = outputName(program, "B");
      const std::string report = runtimeErrorReport(injection.number, point.site);
      const std::string screen = bannerScreen(program.profile) + converting("A.DOC", outA) + done +
                                 converting("B.DOC", outB);
      const std::vector<std::string> fault = {
          faultArgument(point.service, point.nthCall, injection.errnoValue, injection.accepted)};

      const pty::Result result = runFaulty(scratch, program, fault, {"*.DOC"});

      EXPECT_EQ(result.exitStatus, injection.number);
      EXPECT_EQ(result.standardOutput, report);
      EXPECT_EQ(result.terminal, screen);
      EXPECT_EQ(scratch.read(outA), transformed(program.profile, documentA));
      std::vector<std::string> names = {"A.DOC", outA, "B.DOC", "C.DOC"};
      if (point.outputCreated) {
        // The whole output blocks of the pieces kept (all of it once every
        // piece is), and what the failing write took of the next ones.
        std::size_t keptSize = 0;
        for (std::size_t piece = 0; piece < point.piecesKept; ++piece) {
          keptSize += transformed(program.profile, piecesOfB[piece]).size();
        }
        if (point.piecesKept < piecesOfB.size()) keptSize -= keptSize % outputBlockSize;
        const std::string kept =
            transformed(program.profile, documentB()).substr(0, keptSize + injection.accepted);
        const std::string output = scratch.read(outB);
        EXPECT_TRUE(output == kept)
            << "output of " << output.size() << " bytes, expected " << kept.size()
            << ", alike for the first "
            << std::mismatch(output.begin(), output.end(), kept.begin(), kept.end()).first -
                   output.begin();
        names.push_back(outB);
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(scratch.names(), names);
      EXPECT_TRUE(scratch.read("B.DOC") == documentB());

      // Once for each place: on the screen the report continues the
      // progress line directly behind its trailing blank.
      if (&injection == &injections.front()) {
        Scratch again;
        again.write("A.DOC", documentA);
        again.write("B.DOC", documentB());
        const pty::Result onScreen =
            runFaulty(again, program, fault, {"*.DOC"}, pty::Output::terminal);
        EXPECT_EQ(onScreen.terminal, screen + report);
        EXPECT_EQ(onScreen.exitStatus, injection.number);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPlaces, FaultMatrix, testing::ValuesIn(faultPoints),
                         [](const testing::TestParamInfo<FaultPoint>& place) {
                           return std::string(place.param.what);
                         });

// A directory that cannot be opened is the user's problem, never a
// run-time error; a match that leads nowhere by the time it is looked at is
// skipped.
TEST(FaultMatrixSearch, DirectoryAndMatches) {
  struct SearchCase {
    const char* what;
    std::string fault;
    std::string screen;  // after the banner
    int status;
    std::vector<std::string> converted;
  };
  const SearchCase cases[] = {
      {"directory gone",
       "openDirectory:1:" + std::to_string(ENOENT),
       "Directory does not exist.\r\n" + aborted,
       1,
       {}},
      {"directory not one",
       "openDirectory:1:" + std::to_string(ENOTDIR),
       "Directory does not exist.\r\n" + aborted,
       1,
       {}},
      // The first look is at the current directory, then one at each match.
      {"a match gone since the listing", "lookAt:2:" + std::to_string(ENOENT), "", 0, {"B", "C"}},
      {"a match that became a loop of links",
       "lookAt:3:" + std::to_string(ELOOP),
       "",
       0,
       {"A", "C"}},
  };
  for (const Program& program : programs) {
    for (const SearchCase& c : cases) {
      SCOPED_TRACE(std::string(program.name) + ", " + c.what);
      Scratch scratch;
      std::vector<std::string> names = {"A.DOC", "B.DOC", "C.DOC"};
      for (const std::string& name : names) scratch.write(name, name);
      std::string screen = bannerScreen(program.profile);
      for (const std::string& stem : c.converted) {
        screen += converting(stem + ".DOC", outputName(program, stem)) + done;
        names.push_back(outputName(program, stem));
      }
      screen += c.status == 0 ? faults::endScreen(program.profile) : c.screen;

      const pty::Result result = runFaulty(scratch, program, {c.fault}, {"*.DOC"});

      EXPECT_EQ(result.terminal, screen);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.exitStatus, c.status);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(scratch.names(), names);
    }
  }
}

// A search that fails in any other way than "no such directory" or "no
// such file" is a failed file operation: the report with its number, at the
// search's check, when the run comes to that pattern; what the patterns
// before it converted stays. The fault strikes the look at the first or
// the second match.
TEST(FaultMatrixSearch, FailedSearchIsAFailedOperation) {
  for (const Program& program : programs) {
    for (const ErrnoClass& errnoClass : errnoClasses) {
      for (const int nthSearch : {1, 2}) {
        SCOPED_TRACE(std::string(program.name) + ", " + errnoClass.name + ", search " +
                     std::to_string(nthSearch));
        Scratch scratch;
        for (const char* name : {"A.DOC", "B.DOC", "C.DOC"}) scratch.write(name, name);
        const int number = errnoClass.onReading;
        std::string screen = bannerScreen(program.profile);
        std::vector<std::string> names = {"A.DOC", "B.DOC", "C.DOC"};
        if (nthSearch == 2) {
          screen += converting("A.DOC", outputName(program, "A")) + done;
          names.push_back(outputName(program, "A"));
        }
        std::string report;
        int status = number;
        // A match that leads nowhere is skipped, which leaves its pattern
        // without a match.
        if (number == numberOf(DosError::fileNotFound) ||
            number == numberOf(DosError::pathNotFound)) {
          screen += "File does not exist.\r\n" + aborted;
          status = 1;
        } else {
          report = runtimeErrorReport(number, CheckSite::searchInputs);
        }
        const std::vector<std::string> fault = {
            faultArgument(FileService::lookAt, nthSearch + 1, errnoClass.value)};

        const pty::Result result = runFaulty(scratch, program, fault, {"A.DOC", "B.DOC"});

        EXPECT_EQ(result.terminal, screen);
        EXPECT_EQ(result.standardOutput, report);
        EXPECT_EQ(result.exitStatus, status);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(scratch.names(), names);

        if (nthSearch == 2 && !report.empty() && &errnoClass == &errnoClasses[3]) {
          Scratch again;
          for (const char* name : {"A.DOC", "B.DOC"}) again.write(name, name);
          const pty::Result onScreen =
              runFaulty(again, program, fault, {"A.DOC", "B.DOC"}, pty::Output::terminal);
          EXPECT_EQ(onScreen.terminal, screen + report);
          EXPECT_EQ(onScreen.exitStatus, number);
        }
      }
    }
  }
}

// The prompt of QZTOVP tests the typed name's directory with a probe file
// that it creates, closes and deletes. The terminal answers the cursor
// report at once and the user types `typed`.
pty::Result runPrompt(const Scratch& scratch, const std::string& fault, const std::string& typed,
                      pty::Output output = pty::Output::pipe) {
  const pty::Trigger typing{"\x1B[6n", "\x1B[8;18R" + typed, 0};
  return runFaulty(scratch, programs[2], {fault}, {}, output, typing);
}

// A probe that cannot be created or closed means the directory takes no new
// file: the prompt asks again, silently. A file already bearing the probe's
// name (EEXIST) makes it try the next name. A probe that cannot be deleted
// ends the program with the report.
TEST(FaultMatrixProbe, CreateCloseAndDelete) {
  const std::string accepted =
      "B.DOC\r\n" + converting("B.DOC", "B.TXT") + done + faults::endScreen(qztovpProfile);
  for (const ErrnoClass& errnoClass : errnoClasses) {
    SCOPED_TRACE(errnoClass.name);
    {
      Scratch scratch;
      scratch.write("B.DOC", "b\x80");
      const pty::Result result = runPrompt(
          scratch, faultArgument(FileService::createNew, 1, errnoClass.value), "B.DOC\rB.DOC\r");
      const bool nextName = errnoClass.value == EEXIST;
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(occurrences(result.terminal, "B.DOC\r\n"), nextName ? 1u : 2u);
      EXPECT_EQ(result.terminal.substr(result.terminal.size() -
                                       std::min(result.terminal.size(), accepted.size())),
                accepted);
      EXPECT_EQ(scratch.read("B.TXT"), "b<065>");
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"B.DOC", "B.TXT"}));
    }
    {
      Scratch scratch;
      scratch.write("B.DOC", "b");
      const pty::Result result = runPrompt(
          scratch, faultArgument(FileService::close, 1, errnoClass.value), "B.DOC\rB.DOC\r");
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(occurrences(result.terminal, "B.DOC\r\n"), 2u);
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"B.DOC", "B.TXT"}));
    }
    {
      Scratch scratch;
      scratch.write("B.DOC", "b");
      const std::string report = runtimeErrorReport(errnoClass.onWriting, CheckSite::deleteProbe);
      const pty::Result result =
          runPrompt(scratch, faultArgument(FileService::remove, 1, errnoClass.value), "B.DOC\r");
      EXPECT_EQ(result.exitStatus, errnoClass.onWriting);
      EXPECT_EQ(result.standardOutput, report);
      EXPECT_EQ(result.terminal.substr(result.terminal.size() - 7), "B.DOC\r\n");
      // The probe stays where the failed delete left it; nothing converted.
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"B.DOC", "f f"}));

      Scratch again;
      again.write("B.DOC", "b");
      const pty::Result onScreen =
          runPrompt(again, faultArgument(FileService::remove, 1, errnoClass.value), "B.DOC\r",
                    pty::Output::terminal);
      EXPECT_EQ(onScreen.terminal.substr(onScreen.terminal.size() - 7 - report.size()),
                "B.DOC\r\n" + report);
    }
  }
}

}  // namespace

}  // namespace qz
