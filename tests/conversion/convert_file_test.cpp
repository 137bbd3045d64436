#include "run/convert_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>

#include "run/run_messages.h"
#include "support/fake_system.h"
#include "support/golden_files.h"
#include "support/screen_texts.h"
#include "ventura/ventura_code_table.h"
#include "versionmaps/byte_map.h"

namespace qz {

namespace {

constexpr std::size_t chunk = inputChunkSize;

// What Q1TO5 and QZTOVP write for `input`, from the golden files.
std::string converted(const std::string& input) { return golden::transformed(".QZ5", input); }
std::string coded(const std::string& input) { return golden::transformed(".TXT", input); }

// Runs convertFile on IN.DOC -> OUT.QZ5; returns the exit status it ended
// with, or -1 when it returned normally.
int convert(FakeSystem& system, const CharTransform& transform = versionOneToFiveMap) {
  try {
    RunFiles runFiles(system);
    const OpenedInput input = openInput(system, currentDirectory, "IN.DOC");
    convertFile(system, system, runFiles, SIZE_MAX, input, "OUT.QZ5", transform, false);
    return -1;
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

TEST(ConvertFile, EndOfDataRuleWhateverTheReadSizes) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::string big(2 * chunk + 5, 'x');
  const Case cases[] = {
      {"\x41\x42", "\x41\x42"},
      {"\x41\x42\x1A\x43\x44", "\x41\x42"},
      {"\x1A\x41\x42", "\x1A\x41\x42"},  // a leading 0x1A is data
      {"\x41\x1A", "\x41"},
      {"\x1A", "\x1A"},
      {"\x1A\x1A", "\x1A"},
      {"", "\x1A"},  // an empty input gives the transform of 0x1A
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\x80\xE0\x1A\x80", "A\xB7"},
      {big, big},
      {std::string(chunk, 'y') + "\x1A" + "zz", std::string(chunk, 'y')},
      {std::string(chunk - 1, 'y') + "\x1A" + "zz", std::string(chunk - 1, 'y')},
      {"\x1A" + std::string(chunk, 'y'), "\x1A" + std::string(chunk, 'y')},
  };
  for (const std::size_t readLimit :
       {std::size_t{1}, std::size_t{3}, std::size_t{4096}, SIZE_MAX}) {
    for (const Case& c : cases) {
      if (readLimit < 4096 && c.input.size() > 100) continue;  // keeps the slow reads short
      FakeSystem system;
      system.readLimit = readLimit;
      system.files["IN.DOC"] = c.input;
      EXPECT_EQ(convert(system), -1);
      EXPECT_EQ(system.files["OUT.QZ5"], converted(c.output))
          << "input of " << c.input.size() << " bytes, reads of " << readLimit;
      EXPECT_TRUE(system.openHandles.empty());
    }
  }
}

// The search for the end-of-data byte and the transform go through the
// chunk in slices: a first 0x1A on either side of every power of two up to
// the chunk's size, where a slice can end, must cut the output exactly there.
TEST(ConvertFile, EndOfDataAtEveryPlaceWhereASliceCanEnd) {
  std::string input(chunk + 4, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(0x80 + i % 100);
  for (std::size_t edge = 1; edge <= chunk; edge *= 2) {
    for (const std::size_t at : {edge - 1, edge, edge + 1}) {
      if (at == 0) continue;  // a first byte of 0x1A is data
      std::string document = input;
      document[at] = '\x1A';
      for (const CharTransform* transform :
           std::initializer_list<const CharTransform*>{&versionOneToFiveMap, &venturaCodeTable}) {
        FakeSystem system;
        system.files["IN.DOC"] = document;
        ASSERT_EQ(convert(system, *transform), -1);
        const std::string data = input.substr(0, at);
        ASSERT_EQ(system.files["OUT.QZ5"],
                  transform == &venturaCodeTable ? coded(data) : converted(data))
            << "0x1A at " << at;
      }
    }
  }
}

// Every write but the last hands over whole output blocks, whatever the
// reads bring and however the codes make the output grow.
TEST(ConvertFile, WritesWholeBlocksButTheLast) {
  std::mt19937 random(7);
  std::string input(3 * chunk + 100, '\0');
  for (char& c : input) c = static_cast<char>(0x1B + random() % (256 - 0x1B));  // no 0x1A
  for (const std::size_t readLimit : {std::size_t{5000}, SIZE_MAX}) {
    FakeSystem system;
    system.readLimit = readLimit;
    system.files["IN.DOC"] = input;
    ASSERT_EQ(convert(system, venturaCodeTable), -1);
    EXPECT_EQ(system.files["OUT.QZ5"], coded(input));
    std::vector<std::size_t> writes;
    for (const std::string& entry : system.log) {
      if (entry.rfind("write ", 0) == 0) writes.push_back(std::stoul(entry.substr(6)));
    }
    ASSERT_GE(writes.size(), 2u);
    for (std::size_t w = 0; w + 1 < writes.size(); ++w) {
      EXPECT_EQ(writes[w] % outputBlockSize, 0u) << "write " << w << ", reads of " << readLimit;
    }
  }
}

// An input whose next read would wait (a pipe whose writer pauses) has all
// that is converted written first, whole blocks or not: a writer that waits
// for its reader to see a line does not wait for ever.
TEST(ConvertFile, WritesAllItHasBeforeAReadThatWouldWait) {
  for (const bool inputWaits : {true, false}) {
    SCOPED_TRACE(inputWaits ? "reads that would wait" : "reads that would not");
    FakeSystem system;
    system.inputWaits = inputWaits;
    system.readLimit = 3;
    system.files["IN.DOC"] =
        "ab\x80"
        "cd\x80"
        "e";
    ASSERT_EQ(convert(system), -1);
    EXPECT_EQ(system.files["OUT.QZ5"], "abAcdAe");
    std::vector<std::string> writes;
    for (const std::string& entry : system.log) {
      if (entry.rfind("write ", 0) == 0) writes.push_back(entry);
    }
    EXPECT_EQ(writes, inputWaits ? (std::vector<std::string>{"write 3", "write 3", "write 1"})
                                 : (std::vector<std::string>{"write 7"}));
  }
}

TEST(ConvertFile, ReplacesAnExistingOutput) {
  FakeSystem system;
  system.files["IN.DOC"] = "new";
  system.files["OUT.QZ5"] = "old contents that are longer";
  EXPECT_EQ(convert(system), -1);
  EXPECT_EQ(system.files["OUT.QZ5"], "new");
}

TEST(ConvertFile, StopsReadingAtTheEndOfData) {
  FakeSystem system;
  system.files["IN.DOC"] = "ab\x1A" + std::string(3 * chunk, 'z');
  system.faults = {{FileService::read, 2, EIO}};  // a read behind the end-of-data byte would fail
  EXPECT_EQ(convert(system), -1);
  EXPECT_EQ(system.files["OUT.QZ5"], "ab");
}

// Each failure ends the program with its report; the output holds the
// complete blocks written before it (and what a failing write accepted).
TEST(ConvertFile, FailuresLeaveWhatTheRulesSay) {
  const std::string input = std::string(chunk, '\x80') + std::string(chunk, 'b') + "tail";
  const std::string firstBlock(chunk, 'A');
  struct Case {
    const char* what;
    InjectedFault fault;
    std::string report;
    bool outputCreated;
    std::string output;
  };
  const Case cases[] = {
      {"open", {FileService::open, 1, ENOENT}, screen::runtimeError("002", "0001:0010"), false, ""},
      {"create",
       {FileService::create, 1, EACCES},
       screen::runtimeError("005", "0001:0020"),
       false,
       ""},
      {"first read",
       {FileService::read, 1, EIO},
       screen::runtimeError("161", "0001:0030"),
       true,
       ""},
      {"read after a buffer",
       {FileService::read, 2, EIO},
       screen::runtimeError("161", "0001:0030"),
       true,
       ""},
      {"read after two buffers",
       {FileService::read, 3, EBADF},
       screen::runtimeError("006", "0001:0030"),
       true,
       firstBlock},
      {"write completing a buffer",
       {FileService::write, 2, ENOSPC, 100},
       screen::runtimeError("101", "0001:0040"),
       true,
       firstBlock + std::string(100, 'b')},
      {"final write at the close",
       {FileService::write, 3, ENOSPC, 2},
       screen::runtimeError("101", "0001:0060"),
       true,
       firstBlock + std::string(chunk, 'b') + "ta"},
      {"close of the input",
       {FileService::close, 1, EBADF},
       screen::runtimeError("006", "0001:0050"),
       true,
       firstBlock + std::string(chunk, 'b')},
      {"close of the output",
       {FileService::close, 2, EIO},
       screen::runtimeError("160", "0001:0070"),
       true,
       firstBlock + std::string(chunk, 'b') + "tail"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.files["IN.DOC"] = input;
    system.faults = {c.fault};
    const int status = convert(system);
    EXPECT_EQ(status, std::stoi(c.report.substr(14, 3))) << c.what;
    EXPECT_EQ(system.standardOutput, c.report) << c.what;
    EXPECT_EQ(system.files.count("OUT.QZ5"), c.outputCreated ? 1u : 0u) << c.what;
    if (c.outputCreated) {
      EXPECT_EQ(system.files["OUT.QZ5"], c.output) << c.what;
    }
  }
}

TEST(ConvertFile, CreatesTheOutputOnlyAfterTheInputOpened) {
  FakeSystem system;
  system.files["OUT.QZ5"] = "keep";
  EXPECT_EQ(convert(system), 2);  // IN.DOC is missing
  EXPECT_EQ(system.files["OUT.QZ5"], "keep");
  EXPECT_EQ(system.log, (std::vector<std::string>{"open IN.DOC"}));
}

TEST(ConvertFile, ReadOnlyOutputIsRefusedAfterTheInputOpened) {
  FakeSystem system;
  system.files["IN.DOC"] = "data";
  system.files["OUT.QZ5"] = "keep";
  system.readOnly = {"OUT.QZ5"};
  EXPECT_EQ(convert(system), 5);
  EXPECT_EQ(system.files["OUT.QZ5"], "keep");
  EXPECT_EQ(system.standardOutput, screen::runtimeError("005", "0001:0020"));
}

TEST(ConvertFile, FailingFinalWriteStillClosesTheOutputFirst) {
  FakeSystem system;
  system.files["IN.DOC"] = "data";
  system.faults = {{FileService::write, 1, ENOSPC, 1}};
  EXPECT_EQ(convert(system), 101);
  EXPECT_EQ(system.log,
            (std::vector<std::string>{"open IN.DOC", "create OUT.QZ5", "lock exclusive OUT.QZ5",
                                      "close IN.DOC", "write 4", "close OUT.QZ5"}));
  EXPECT_EQ(system.files["OUT.QZ5"], "d");
}

}  // namespace

}  // namespace qz
