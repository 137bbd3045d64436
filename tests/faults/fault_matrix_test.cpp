// Every file operation of a run made to fail, at every place where it can
// fail, with every class of system error: the real programs' runs
// (qz_fault_run) on a pseudo-terminal and on real files, with the fault
// injected into one call. The places are found by failing each call of a
// service in turn and reading the runner's trace of what the call was.
// Each case checks the report, the exit status, the screen, the files left
// behind and the terminal mode.
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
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

using faults::converting;
using faults::done;
using faults::Scratch;
using faults::transformed;
using screen::aborted;

struct Program {
  const char* name;  // as qz_fault_run takes it
  const ConversionProfile& profile;
  const std::string& banner;  // the screen up to the first progress line
  std::string end;            // the screen after the last "Done."
};
const Program programs[] = {
    {"q1to5", q1to5Profile, screen::q1to5Banner, screen::endLine("Q1TO5")},
    {"q5to1", q5to1Profile, screen::q5to1Banner, screen::endLine("Q5TO1")},
    {"qztovp", qztovpProfile, screen::qztovpBanner, screen::endLine("QZTOVP")},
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

// B.DOC is read in three pieces: two whole chunks and a tail; its first
// bytes are all above 127 so that QZTOVP codes them.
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

// What a failing write takes before it fails: for QZTOVP this cuts a
// five-byte code after its third byte.
constexpr std::size_t shortWrite = 1003;

// What a traced run did: one line for each call of a file service, in the
// order of the calls (support/fault_injecting_files.h).
struct TracedCall {
  std::string service;
  int nthCall = 0;
  std::string name;
  bool struck = false;
  std::size_t offset = 0;
};

std::vector<TracedCall> readTrace(const std::string& path) {
  std::vector<TracedCall> calls;
  std::ifstream trace(path);
  for (std::string line; std::getline(trace, line);) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab = 0; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() != 5) {
      ADD_FAILURE() << "a trace line of " << fields.size() << " fields: " << line;
      continue;
    }
    calls.push_back(
        {fields[0], std::stoi(fields[1]), fields[2], fields[3] == "struck", std::stoul(fields[4])});
  }
  return calls;
}

// The call in which the fault struck, or nullptr when it never did.
const TracedCall* struckCall(const std::vector<TracedCall>& calls) {
  const auto struck =
      std::find_if(calls.begin(), calls.end(), [](const TracedCall& c) { return c.struck; });
  return struck == calls.end() ? nullptr : &*struck;
}

std::string faultArgument(FileService service, int nthCall, int errnoValue,
                          std::size_t accepted = 0) {
  std::string argument = std::string(fileServiceName(service)) + ":" + std::to_string(nthCall) +
                         ":" + std::to_string(errnoValue);
  if (accepted > 0) argument += ":" + std::to_string(accepted);
  return argument;
}

// A run of qz_fault_run in `scratch` with `faults`; with `trace`, the
// runner writes its trace there (outside the scratch directory, which then
// holds only what the run left).
pty::Result runFaulty(const Scratch& scratch, const Program& program,
                      const std::vector<std::string>& faults,
                      const std::vector<std::string>& arguments,
                      pty::Output output = pty::Output::pipe,
                      std::optional<pty::Trigger> trigger = std::nullopt,
                      const std::string& trace = "") {
  std::vector<std::string> runArguments = {program.name};
  if (!trace.empty()) runArguments.push_back("--trace=" + trace);
  runArguments.insert(runArguments.end(), faults.begin(), faults.end());
  runArguments.emplace_back("--");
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

// The run converts A.DOC, B.DOC and C.DOC in turn; B.DOC is the one whose
// every place is tried with every class of error.
struct Document {
  std::string stem;
  std::string bytes;
};
const std::vector<Document> documents = {{"A", documentA}, {"B", documentB()}, {"C", documentC}};

void writeDocuments(const Scratch& scratch) {
  for (const Document& document : documents) scratch.write(document.stem + ".DOC", document.bytes);
}

std::size_t wholeBlocks(std::size_t size) { return size - size % outputBlockSize; }

// Where a fault struck in the conversion of one document, and what the
// rules say the run leaves there.
struct Place {
  std::string what;          // the place in words, for B.DOC its case name
  std::size_t document = 0;  // for the directory's places, 0 too
  CheckSite site = CheckSite::openInput;
  bool reads = true;  // the operation reads the disk (an EIO there is a read fault)
  bool outputCreated = false;
  std::size_t kept = 0;      // bytes of the output's transform that stay
  bool goesOn = false;       // a fault the run does not end with
  bool search = false;       // the look at a match, before any conversion
  bool wholeSearch = false;  // the open or the listing of the directory searched
  bool named = false;        // one of the places tried with every class
  bool afterClose = false;   // a write after the input's close
};

// The places in the directory the run searches: its open and its listing
// end the search; its close and a look at it lose nothing.
std::optional<Place> directoryPlace(const TracedCall& struck) {
  if (struck.name != ".") return std::nullopt;
  Place place;
  if (struck.service == "openDirectory" || struck.service == "list") {
    place.what = struck.service == "list" ? "ListingOfTheDirectory" : "OpenOfTheDirectory";
    place.wholeSearch = place.named = true;
    place.site = CheckSite::searchInputs;
    return place;
  }
  if (struck.service == "close" || struck.service == "lookAt") {
    place.what = struck.service + " of the directory";
    place.goesOn = true;
    return place;
  }
  return std::nullopt;
}

// The document whose input or output `name` is, and which of the two.
struct DocumentFile {
  std::size_t document = 0;
  bool isOutput = false;
};
std::optional<DocumentFile> documentFileOf(const Program& program, const std::string& name) {
  const std::string output = std::string(program.profile.outputExtension);
  for (std::size_t d = 0; d < documents.size(); ++d) {
    if (name == documents[d].stem + ".DOC") return DocumentFile{d, false};
    if (name == documents[d].stem + output) return DocumentFile{d, true};
  }
  return std::nullopt;
}

// The offsets of the input's reads up to the struck call, the struck one
// included.
std::vector<std::size_t> readOffsetsUpTo(const std::vector<TracedCall>& calls,
                                         const TracedCall& struck, const std::string& input) {
  std::vector<std::size_t> readOffsets;
  for (const TracedCall& call : calls) {
    if (call.service == "read" && call.name == input) readOffsets.push_back(call.offset);
    if (&call == &struck) break;
  }
  return readOffsets;
}

// Whether the input was closed before the struck call.
bool closedBefore(const std::vector<TracedCall>& calls, const TracedCall& struck,
                  const std::string& input) {
  for (const TracedCall& call : calls) {
    if (&call == &struck) return false;
    if (call.service == "close" && call.name == input) return true;
  }
  return false;
}

// The check site of the struck call of a document's file, and what the run
// leaves there; false for a call that is no place of the conversion.
bool setSite(Place& place, const Program& program, const TracedCall& struck, bool isOutput,
             const std::string& bytes) {
  const std::string& service = struck.service;
  if (service == "open" && !isOutput) {
    place.site = CheckSite::openInput;
    place.outputCreated = false;
  } else if (service == "create" && isOutput) {
    place.site = CheckSite::createOutput;
    place.reads = false;
    place.outputCreated = false;
  } else if (service == "read" && !isOutput) {
    place.site = CheckSite::readInput;
  } else if (service == "write" && isOutput) {
    place.site = place.afterClose ? CheckSite::flushOutput : CheckSite::writeOutput;
    place.reads = false;
    EXPECT_EQ(struck.offset, place.kept) << "a write that does not start where the whole blocks of "
                                            "what came before the last two reads end";
  } else if (service == "close") {
    place.site = isOutput ? CheckSite::closeOutput : CheckSite::closeInput;
    place.reads = false;
    if (isOutput) place.kept = transformed(program.profile, bytes).size();
  } else if (service == "lookAt") {
    place.goesOn = isOutput;
    place.search = !isOutput;
    place.site = CheckSite::searchInputs;
  } else if (service == "setDate" && isOutput) {
    // The date comes after the last write.
    place.site = CheckSite::setOutputDate;
    place.reads = false;
    place.kept = transformed(program.profile, bytes).size();
  } else {
    return false;
  }
  return true;
}

// B.DOC's reads by the names their cases have always had; `otherwise` for a
// read elsewhere.
std::string readName(std::size_t offset, std::size_t size, const std::string& otherwise) {
  if (offset == 0) return "FirstRead";
  if (offset == inputChunkSize) return "ReadAfterOneBuffer";
  if (offset == 2 * inputChunkSize) return "ReadAfterTwoBuffers";
  if (offset == size) return "ReadAtTheEndOfTheFile";
  return otherwise;
}

std::string writeName(bool afterClose, std::size_t offset) {
  if (afterClose) return "FinalWriteAtTheClose";
  return offset == 0 ? "WriteOfTheFirstBuffer" : "WriteOfTheSecondBuffer";
}

// B.DOC's places by the names its cases have always had.
void namePlaceOfB(Place& place, const TracedCall& struck, bool isOutput, const std::string& bytes) {
  const std::string& service = struck.service;
  place.named = true;
  if (service == "open") place.what = "OpenOfTheInput";
  if (service == "create") place.what = "CreateOfTheOutput";
  if (service == "read") place.what = readName(struck.offset, bytes.size(), place.what);
  if (service == "write") place.what = writeName(place.afterClose, struck.offset);
  if (service == "close") place.what = isOutput ? "CloseOfTheOutput" : "CloseOfTheInput";
  if (service == "setDate") place.what = "DateOfTheOutput";
  if (service == "lookAt") place.what = isOutput ? "LookAtTheOutputName" : "LookAtTheMatch";
}

// The place of `struck` in the traced run, found from the calls before it:
// the output holds, in whole blocks, the transform of what the input's
// reads brought up to its second-to-last read (the struck read counting as
// the last), since each chunk's output waits until the next read has
// brought more; a failing write adds what it took; a failed close of the
// output comes after every write. A close of the run's directory loses
// nothing, and the run goes on; so does a look at the current directory or
// at an output name, which the create decides on again. A look at a match
// is part of the search, done before any conversion.
std::optional<Place> placeOf(const Program& program, const std::vector<TracedCall>& calls,
                             const TracedCall& struck) {
  if (std::optional<Place> inDirectory = directoryPlace(struck)) return inDirectory;
  const std::optional<DocumentFile> file = documentFileOf(program, struck.name);
  if (!file) return std::nullopt;
  Place place;
  place.document = file->document;
  const std::string input = documents[place.document].stem + ".DOC";
  place.afterClose = closedBefore(calls, struck, input);
  const std::vector<std::size_t> readOffsets = readOffsetsUpTo(calls, struck, input);
  const std::string& bytes = documents[place.document].bytes;
  const std::size_t waitingFrom = readOffsets.size() < 2 ? 0 : readOffsets[readOffsets.size() - 2];
  place.kept = wholeBlocks(transformed(program.profile, bytes.substr(0, waitingFrom)).size());
  place.outputCreated = true;
  if (!setSite(place, program, struck, file->isOutput, bytes)) return std::nullopt;
  place.what = struck.service + " of " + struck.name + " at " + std::to_string(struck.offset);
  if (place.document == 1) namePlaceOfB(place, struck, file->isOutput, bytes);
  return place;
}

// The errno classes a place is tried with: at B.DOC's places every one
// (but those that the open and the create answer otherwise) and, at a
// write, a short write; elsewhere the first.
struct Injection {
  std::string what;
  int errnoValue;
  std::size_t accepted;
  int number;
};
std::vector<Injection> injectionsAt(FileService service, const Place& place, bool every) {
  std::vector<Injection> injections;
  for (const ErrnoClass& errnoClass : errnoClasses) {
    // A create that finds a file under the name opens that file instead.
    if (service == FileService::create && errnoClass.value == EEXIST) continue;
    // An open or a listing that finds no descriptor left closes the
    // directories the run holds and tries again.
    const bool opens = service == FileService::open || service == FileService::create ||
                       service == FileService::openDirectory || service == FileService::list;
    if (opens && errnoClass.value == EMFILE) continue;
    injections.push_back({errnoClass.name, errnoClass.value, 0,
                          place.reads ? errnoClass.onReading : errnoClass.onWriting});
    if (!every) return injections;
  }
  if (service == FileService::write) injections.push_back({"short write", EIO, shortWrite, 101});
  return injections;
}

// A run that got through: every document converted (but `skipped`, which
// the search left out) and the end line.
void expectWholeRun(const Program& program, const Scratch& scratch, const pty::Result& result,
                    std::size_t skipped = SIZE_MAX) {
  std::string screen = program.banner;
  std::vector<std::string> names;
  for (std::size_t d = 0; d < documents.size(); ++d) {
    const Document& document = documents[d];
    const std::string input = document.stem + ".DOC";
    const std::string output = outputName(program, document.stem);
    names.push_back(input);
    if (d == skipped) continue;
    screen += converting(input, output) + done;
    names.push_back(output);
    EXPECT_TRUE(scratch.read(output) == transformed(program.profile, document.bytes)) << output;
  }
  EXPECT_EQ(result.terminal, screen + program.end);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitStatus, 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(scratch.names(), names);
}

// A run that the fault ended at `place`: the report alone on standard
// output, its number as the status, the progress line left open, the
// documents before complete, the struck one's output as the rules say, the
// later ones not converted, the inputs untouched.
void expectEndedAt(const Program& program, const Place& place, const Injection& injection,
                   const Scratch& scratch, const pty::Result& result) {
  const std::string report = faults::report(injection.number, place.site);
  std::string screen = program.banner;
  std::vector<std::string> names;
  for (std::size_t d = 0; d < documents.size(); ++d) {
    const std::string input = documents[d].stem + ".DOC";
    const std::string output = outputName(program, documents[d].stem);
    const std::string& bytes = documents[d].bytes;
    names.push_back(input);
    EXPECT_TRUE(scratch.read(input) == bytes) << input;
    if (d > place.document) continue;
    screen += converting(input, output);
    if (d < place.document) {
      screen += done;
      names.push_back(output);
      EXPECT_TRUE(scratch.read(output) == transformed(program.profile, bytes)) << output;
    } else if (place.outputCreated) {
      names.push_back(output);
      const std::string kept =
          transformed(program.profile, bytes).substr(0, place.kept + injection.accepted);
      const std::string left = scratch.read(output);
      EXPECT_TRUE(left == kept)
          << "output of " << left.size() << " bytes, expected " << kept.size()
          << ", alike for the first "
          << std::mismatch(left.begin(), left.end(), kept.begin(), kept.end()).first - left.begin();
    }
  }
  EXPECT_EQ(result.exitStatus, injection.number);
  EXPECT_EQ(result.standardOutput, report);
  EXPECT_EQ(result.terminal, screen);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(scratch.names(), names);
}

// What the run did with a fault at `place`: a run that went on, a search
// that left a match out (one that leads nowhere) or failed, or a run that
// ended at the place.
void expectOutcome(const Program& program, const Place& place, const Injection& injection,
                   const Scratch& scratch, const pty::Result& result) {
  const std::vector<std::string> inputs = {"A.DOC", "B.DOC", "C.DOC"};
  if (place.wholeSearch) {
    // A directory gone or no directory is what the user asked for (at the
    // open, a name that is missing is the directory); any other failure is
    // a failed operation of the search.
    const bool missing = injection.number == numberOf(DosError::fileNotFound) ||
                         injection.number == numberOf(DosError::pathNotFound);
    const std::string message =
        injection.number == numberOf(DosError::fileNotFound) && place.what != "OpenOfTheDirectory"
            ? screen::fileMissing
            : screen::directoryMissing;
    EXPECT_EQ(result.terminal, program.banner + (missing ? message + aborted : ""));
    EXPECT_EQ(result.standardOutput, missing ? "" : faults::report(injection.number, place.site));
    EXPECT_EQ(result.exitStatus, missing ? 1 : injection.number);
    EXPECT_EQ(scratch.names(), inputs);
  } else if (place.goesOn) {
    expectWholeRun(program, scratch, result);
  } else if (place.search && (injection.number == numberOf(DosError::fileNotFound) ||
                              injection.number == numberOf(DosError::pathNotFound))) {
    expectWholeRun(program, scratch, result, place.document);
  } else if (place.search) {
    EXPECT_EQ(result.terminal, program.banner);
    EXPECT_EQ(result.standardOutput, faults::report(injection.number, place.site));
    EXPECT_EQ(result.exitStatus, injection.number);
    EXPECT_EQ(scratch.names(), inputs);
  } else {
    expectEndedAt(program, place, injection, scratch, result);
  }
}

// Each service the matrix walks, and the places of B.DOC that its walk
// must find: the named cases.
struct Walk {
  FileService service;
  std::set<std::string> namedPlaces;
  bool keepDate = false;  // the output's date is set only when the run keeps the inputs' dates
};
const Walk walks[] = {
    {FileService::openDirectory, {"OpenOfTheDirectory"}},
    {FileService::list, {"ListingOfTheDirectory"}},
    {FileService::lookAt, {"LookAtTheMatch", "LookAtTheOutputName"}},
    {FileService::open, {"OpenOfTheInput"}},
    {FileService::create, {"CreateOfTheOutput"}},
    {FileService::read,
     {"FirstRead", "ReadAfterOneBuffer", "ReadAfterTwoBuffers", "ReadAtTheEndOfTheFile"}},
    {FileService::write,
     {"WriteOfTheFirstBuffer", "WriteOfTheSecondBuffer", "FinalWriteAtTheClose"}},
    {FileService::close, {"CloseOfTheInput", "CloseOfTheOutput"}},
    {FileService::setDate, {"DateOfTheOutput"}, true},
};

// A walk and a program, by their places in the tables.
using WalkOfProgram = std::tuple<std::size_t, std::size_t>;

class FaultMatrix : public testing::TestWithParam<WalkOfProgram> {};

// Fails the first call of the service, then the second, and so on until a
// run in which the fault never strikes, which must be a whole run. Each
// struck place is checked against its rule: B.DOC's with every errno class
// and once on the screen, where the report continues the progress line
// directly behind its trailing blank; those of A.DOC, C.DOC and the
// directory with the first class. The places of B.DOC that the walk found
// are its named cases.
TEST_P(FaultMatrix, EveryCallOfTheServiceInTurn) {
  const Walk& walk = walks[std::get<0>(GetParam())];
  const FileService service = walk.service;
  const Program& program = programs[std::get<1>(GetParam())];
  const Scratch traces;
  const std::string trace = traces.at("trace");
  const std::vector<std::string> patterns =
      walk.keepDate ? std::vector<std::string>{"-k", "*.DOC"} : std::vector<std::string>{"*.DOC"};
  std::set<std::string> namedPlaces;
  bool struckOnce = true;
  for (int nthCall = 1; struckOnce; ++nthCall) {
    ASSERT_LE(nthCall, 64) << "a walk that never ends";
    SCOPED_TRACE(std::string(fileServiceName(service)) + " " + std::to_string(nthCall));
    const ErrnoClass& first = errnoClasses[0];
    Scratch scratch;
    writeDocuments(scratch);
    const std::vector<std::string> fault = {faultArgument(service, nthCall, first.value)};
    const pty::Result result =
        runFaulty(scratch, program, fault, patterns, pty::Output::pipe, std::nullopt, trace);
    const std::vector<TracedCall> calls = readTrace(trace);
    const TracedCall* struck = struckCall(calls);
    struckOnce = struck != nullptr;
    if (!struckOnce) {
      expectWholeRun(program, scratch, result);
      continue;
    }
    const std::optional<Place> place = placeOf(program, calls, *struck);
    if (!place) {
      ADD_FAILURE() << "a place without a rule: " << struck->service << " of " << struck->name;
      continue;
    }
    SCOPED_TRACE(place->what);
    if (place->named) namedPlaces.insert(place->what);
    const std::vector<Injection> injections = injectionsAt(service, *place, place->named);
    expectOutcome(program, *place, injections.front(), scratch, result);
    for (std::size_t i = 1; i < injections.size(); ++i) {
      const Injection& injection = injections[i];
      SCOPED_TRACE(injection.what);
      Scratch again;
      writeDocuments(again);
      const pty::Result failed = runFaulty(
          again, program,
          {faultArgument(service, nthCall, injection.errnoValue, injection.accepted)}, patterns);
      expectOutcome(program, *place, injection, again, failed);
    }
    if (place->named && !place->goesOn && !place->search && !place->wholeSearch) {
      Scratch onScreen;
      writeDocuments(onScreen);
      const pty::Result shown =
          runFaulty(onScreen, program, fault, patterns, pty::Output::terminal);
      std::string screen = program.banner + converting("A.DOC", outputName(program, "A")) + done +
                           converting("B.DOC", outputName(program, "B"));
      EXPECT_EQ(shown.terminal, screen + faults::report(injections.front().number, place->site));
      EXPECT_EQ(shown.exitStatus, injections.front().number);
    }
  }
  EXPECT_EQ(namedPlaces, walk.namedPlaces);
}

INSTANTIATE_TEST_SUITE_P(AllPlaces, FaultMatrix,
                         testing::Combine(testing::Range<std::size_t>(0, std::size(walks)),
                                          testing::Range<std::size_t>(0, std::size(programs))),
                         [](const testing::TestParamInfo<WalkOfProgram>& walk) {
                           return std::string(
                                      fileServiceName(walks[std::get<0>(walk.param)].service)) +
                                  "_" + programs[std::get<1>(walk.param)].name;
                         });

// Each lock of the run in turn. A lock that fails for want of locks (or in
// any other way than another run holding the file) lets the run go on as
// on a file system without locks. A lock held by another run refuses the
// document: an input before its progress line, an output after it, behind
// a line end of its own, the output the run has just made left as it is,
// empty; status 1 and no report.
TEST(FaultMatrixLocks, EachLockHeldOrMissing) {
  for (const Program& program : programs) {
    const Scratch traces;
    const std::string trace = traces.at("trace");
    const std::vector<std::string> patterns = {"*.DOC"};
    std::set<std::string> locked;
    bool struckOnce = true;
    for (int nthCall = 1; struckOnce; ++nthCall) {
      ASSERT_LE(nthCall, 64) << "a walk that never ends";
      SCOPED_TRACE(std::string(program.name) + ", lock " + std::to_string(nthCall));
      Scratch scratch;
      writeDocuments(scratch);
      const pty::Result missing =
          runFaulty(scratch, program, {faultArgument(FileService::lock, nthCall, ENOLCK)}, patterns,
                    pty::Output::pipe, std::nullopt, trace);
      expectWholeRun(program, scratch, missing);
      const std::vector<TracedCall> calls = readTrace(trace);
      const TracedCall* struck = struckCall(calls);
      struckOnce = struck != nullptr;
      if (!struckOnce) continue;
      locked.insert(struck->name);

      Scratch held;
      writeDocuments(held);
      const pty::Result result = runFaulty(
          held, program, {faultArgument(FileService::lock, nthCall, EWOULDBLOCK)}, patterns);
      std::string screen = program.banner;
      std::vector<std::string> names;
      bool refused = false;
      std::string whenWritten;  // the screen had the output's shared lock been refused too
      for (const Document& document : documents) {
        const std::string input = document.stem + ".DOC";
        const std::string output = outputName(program, document.stem);
        names.push_back(input);
        if (refused) continue;
        if (struck->name == input) {
          screen += screen::inputBeingWritten(input) + aborted;
          refused = true;
        } else if (struck->name == output) {
          const std::string progress = converting(input, output) + "\r\n";
          whenWritten = screen + progress + screen::outputBeingWritten(output) + aborted;
          screen += progress + screen::outputBeingRead(output) + aborted;
          names.push_back(output);
          EXPECT_EQ(held.read(output), "");
          refused = true;
        } else {
          screen += converting(input, output) + done;
          names.push_back(output);
          EXPECT_TRUE(held.read(output) == transformed(program.profile, document.bytes));
        }
      }
      EXPECT_TRUE(refused) << "a lock of " << struck->name;
      EXPECT_EQ(result.terminal, screen);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.exitStatus, 1);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(held.names(), names);

      // An output whose shared lock is refused as well is being written.
      if (whenWritten.empty()) continue;
      Scratch written;
      writeDocuments(written);
      const pty::Result both =
          runFaulty(written, program,
                    {faultArgument(FileService::lock, nthCall, EWOULDBLOCK),
                     faultArgument(FileService::lock, nthCall + 1, EWOULDBLOCK)},
                    patterns);
      EXPECT_EQ(both.terminal, whenWritten);
      EXPECT_EQ(both.exitStatus, 1);
      EXPECT_EQ(written.names(), names);
    }
    // Every input and every output is locked once.
    std::set<std::string> files;
    for (const Document& document : documents) {
      files.insert(document.stem + ".DOC");
      files.insert(outputName(program, document.stem));
    }
    EXPECT_EQ(locked, files);
  }
}

// Which call of `service` is the first one about `name` in a run of
// `program` on `arguments`, the files `names` holding their own names: read
// from the trace of a run without a fault.
int nthCallAbout(const Program& program, const std::vector<std::string>& names,
                 const std::vector<std::string>& arguments, FileService service,
                 const std::string& name) {
  Scratch scratch;
  for (const std::string& each : names) scratch.write(each, each);
  const Scratch traces;
  runFaulty(scratch, program, {}, arguments, pty::Output::pipe, std::nullopt, traces.at("trace"));
  for (const TracedCall& call : readTrace(traces.at("trace"))) {
    if (call.service == fileServiceName(service) && call.name == name) return call.nthCall;
  }
  ADD_FAILURE() << "no " << fileServiceName(service) << " of " << name << " in the run";
  return 0;
}

// A directory that cannot be opened is the user's problem, never a
// run-time error; a match that leads nowhere by the time it is looked at is
// skipped.
TEST(FaultMatrixSearch, DirectoryAndMatches) {
  struct SearchCase {
    const char* what;
    FileService service;
    std::string name;  // what the failing call is about
    int errnoValue;
    std::string screen;  // after the banner
    int status;
    std::vector<std::string> converted;
  };
  const SearchCase cases[] = {
      {"directory gone",
       FileService::openDirectory,
       ".",
       ENOENT,
       screen::directoryMissing + aborted,
       1,
       {}},
      {"directory not one",
       FileService::openDirectory,
       ".",
       ENOTDIR,
       screen::directoryMissing + aborted,
       1,
       {}},
      {"a match gone since the listing", FileService::lookAt, "A.DOC", ENOENT, "", 0, {"B", "C"}},
      {"a match that became a loop of links",
       FileService::lookAt,
       "B.DOC",
       ELOOP,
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
      const std::string fault = faultArgument(
          c.service, nthCallAbout(program, names, {"*.DOC"}, c.service, c.name), c.errnoValue);
      std::string screen = program.banner;
      for (const std::string& stem : c.converted) {
        screen += converting(stem + ".DOC", outputName(program, stem)) + done;
        names.push_back(outputName(program, stem));
      }
      screen += c.status == 0 ? program.end : c.screen;

      const pty::Result result = runFaulty(scratch, program, {fault}, {"*.DOC"});

      EXPECT_EQ(result.terminal, screen);
      EXPECT_EQ(result.standardOutput, "");
      EXPECT_EQ(result.exitStatus, c.status);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(scratch.names(), names);
    }
  }
}

// What a run whose search of the `nthSearch`th match fails with `number`
// leaves: the screen, the names in the directory, the report and the exit
// status.
struct FailedSearch {
  std::string screen;
  std::vector<std::string> names;
  std::string report;
  int status = 0;
};
FailedSearch failedSearch(const Program& program, int number, int nthSearch) {
  FailedSearch expected;
  expected.screen = program.banner;
  expected.names = {"A.DOC", "B.DOC", "C.DOC"};
  if (nthSearch == 2) {
    expected.screen += converting("A.DOC", outputName(program, "A")) + done;
    expected.names.push_back(outputName(program, "A"));
  }
  expected.status = number;
  // A match that leads nowhere is skipped, which leaves its pattern
  // without a match.
  if (number == numberOf(DosError::fileNotFound) || number == numberOf(DosError::pathNotFound)) {
    expected.screen += screen::fileMissing + aborted;
    expected.status = 1;
  } else {
    expected.report = faults::report(number, CheckSite::searchInputs);
  }
  std::sort(expected.names.begin(), expected.names.end());
  return expected;
}

// The same failed search with the standard output on the terminal: the
// report follows the screen.
void expectReportOnTheTerminal(const Program& program, const std::vector<std::string>& fault,
                               const FailedSearch& expected) {
  Scratch again;
  for (const char* name : {"A.DOC", "B.DOC"}) again.write(name, name);
  const pty::Result onScreen =
      runFaulty(again, program, fault, {"A.DOC", "B.DOC"}, pty::Output::terminal);
  EXPECT_EQ(onScreen.terminal, expected.screen + expected.report);
  EXPECT_EQ(onScreen.exitStatus, expected.status);
}

// A search that fails in any other way than "no such directory" or "no
// such file" is a failed file operation: the report with its number, at the
// search's check, when the run comes to that pattern; what the patterns
// before it converted stays. The fault strikes the look at the first or
// the second match.
TEST(FaultMatrixSearch, FailedSearchIsAFailedOperation) {
  const std::vector<std::string> matches = {"A.DOC", "B.DOC"};
  for (const Program& program : programs) {
    const int looksAt[] = {
        nthCallAbout(program, matches, matches, FileService::lookAt, matches[0]),
        nthCallAbout(program, matches, matches, FileService::lookAt, matches[1])};
    for (const ErrnoClass& errnoClass : errnoClasses) {
      for (const int nthSearch : {1, 2}) {
        SCOPED_TRACE(std::string(program.name) + ", " + errnoClass.name + ", search " +
                     std::to_string(nthSearch));
        Scratch scratch;
        for (const char* name : {"A.DOC", "B.DOC", "C.DOC"}) scratch.write(name, name);
        const FailedSearch expected = failedSearch(program, errnoClass.onReading, nthSearch);
        const std::vector<std::string> fault = {
            faultArgument(FileService::lookAt, looksAt[nthSearch - 1], errnoClass.value)};

        const pty::Result result = runFaulty(scratch, program, fault, {"A.DOC", "B.DOC"});

        EXPECT_EQ(result.terminal, expected.screen);
        EXPECT_EQ(result.standardOutput, expected.report);
        EXPECT_EQ(result.exitStatus, expected.status);
        EXPECT_EQ(scratch.names(), expected.names);

        if (nthSearch == 2 && !expected.report.empty() && &errnoClass == &errnoClasses[3]) {
          expectReportOnTheTerminal(program, fault, expected);
        }
      }
    }
  }
}

// The prompt of QZTOVP tests the typed name's directory with a probe file
// that it creates, closes and deletes. The terminal answers the cursor
// report at once and the user types `typed`.
pty::Result runPrompt(const Scratch& scratch, const std::vector<std::string>& faults,
                      const std::string& typed, pty::Output output = pty::Output::pipe,
                      const std::string& trace = "") {
  const pty::Trigger typing{"\x1B[6n", "\x1B[8;18R" + typed, 0};
  return runFaulty(scratch, programs[2], faults, {}, output, typing, trace);
}

// Which call of `service` is the first one about the probe file, read from
// the trace of a prompt without a fault.
int probeCall(FileService service) {
  Scratch scratch;
  scratch.write("B.DOC", "b");
  const Scratch traces;
  runPrompt(scratch, {}, "B.DOC" + keys::enter, pty::Output::pipe, traces.at("trace"));
  for (const TracedCall& call : readTrace(traces.at("trace"))) {
    if (call.service == fileServiceName(service) && call.name == "f f") return call.nthCall;
  }
  ADD_FAILURE() << "no " << fileServiceName(service) << " of the probe";
  return 0;
}

// A probe that cannot be created or closed means the directory takes no new
// file: the prompt asks again, silently. A file already bearing the probe's
// name (EEXIST) makes it try the next name. A probe that cannot be deleted
// ends the program with the report.
TEST(FaultMatrixProbe, CreateCloseAndDelete) {
  const std::string accepted =
      "B.DOC\r\n" + converting("B.DOC", "B.TXT") + done + screen::endLine("QZTOVP");
  const int creates = probeCall(FileService::createNew);
  const int closes = probeCall(FileService::close);
  const int removes = probeCall(FileService::remove);
  for (const ErrnoClass& errnoClass : errnoClasses) {
    SCOPED_TRACE(errnoClass.name);
    {
      Scratch scratch;
      scratch.write("B.DOC", "b\x80");
      const pty::Result result =
          runPrompt(scratch, {faultArgument(FileService::createNew, creates, errnoClass.value)},
                    keys::repeated("B.DOC" + keys::enter, 2));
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
      const pty::Result result =
          runPrompt(scratch, {faultArgument(FileService::close, closes, errnoClass.value)},
                    keys::repeated("B.DOC" + keys::enter, 2));
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(occurrences(result.terminal, "B.DOC\r\n"), 2u);
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"B.DOC", "B.TXT"}));
    }
    {
      Scratch scratch;
      scratch.write("B.DOC", "b");
      const std::string report = faults::report(errnoClass.onWriting, CheckSite::deleteProbe);
      const pty::Result result =
          runPrompt(scratch, {faultArgument(FileService::remove, removes, errnoClass.value)},
                    "B.DOC" + keys::enter);
      EXPECT_EQ(result.exitStatus, errnoClass.onWriting);
      EXPECT_EQ(result.standardOutput, report);
      EXPECT_EQ(result.terminal.substr(result.terminal.size() - 7), "B.DOC\r\n");
      // The probe stays where the failed delete left it; nothing converted.
      EXPECT_EQ(scratch.names(), (std::vector<std::string>{"B.DOC", "f f"}));

      Scratch again;
      again.write("B.DOC", "b");
      const pty::Result onScreen =
          runPrompt(again, {faultArgument(FileService::remove, removes, errnoClass.value)},
                    "B.DOC" + keys::enter, pty::Output::terminal);
      EXPECT_EQ(onScreen.terminal.substr(onScreen.terminal.size() - 7 - report.size()),
                "B.DOC\r\n" + report);
    }
  }
}

}  // namespace

}  // namespace qz
