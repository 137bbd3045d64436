#include "ventura/ventura_code_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run/convert_file.h"
#include "run/run_messages.h"
#include "support/fake_system.h"
#include "support/golden_files.h"

namespace qz {

namespace {

std::string transformed(const std::string& input) {
  std::string out(input.size() * venturaCodeTable.maxBytesPerInput(), '\0');
  const std::size_t written =
      venturaCodeTable.transform(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
                                 reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(written);
  return out;
}

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(VenturaCodeTable, PinnedRows) {
  const struct {
    int input;
    const char* code;
  } rows[] = {
      {128, "<065>"}, {129, "<128>"}, {133, "<132>"}, {134, "<134>"},
      {174, "<181>"}, {175, "<182>"}, {224, "<183>"}, {226, "<178>"},
      {235, "<177>"}, {240, "<133>"}, {245, "<181>"}, {247, "<177>"},
      {252, "<173>"}, {253, "<185>"}, {254, "<254>"}, {255, "<255>"},
  };
  for (const auto& row : rows) EXPECT_EQ(transformed(byte(row.input)), row.code) << row.input;
}

// Every byte as the golden file has it, through the transform and in the
// table's rows, whose 16-bit characters carry the code in their low byte
// and nothing above.
TEST(VenturaCodeTable, EveryByteAsTheGoldenFileHasIt) {
  const golden::Codes& codes = golden::codesOf(".TXT");
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(transformed(byte(b)), codes[static_cast<std::size_t>(b)]) << b;
  }
  for (int b = 128; b < 256; ++b) {
    const VenturaCode& row = venturaCodeRows[static_cast<std::size_t>(b - 128)];
    const std::string& code = codes[static_cast<std::size_t>(b)];
    ASSERT_EQ(code.size(), 5u) << b;
    EXPECT_EQ(code.front(), '<') << b;
    EXPECT_EQ(code.back(), '>') << b;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(code[i] >= '0' && code[i] <= '9') << b;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(row[i], static_cast<unsigned char>(code[i])) << b;
    }
  }
}

TEST(VenturaCodeTable, SeveralBytesShareACode) {
  for (int b : {177, 235, 247}) EXPECT_EQ(transformed(byte(b)), "<177>") << b;
  for (int b : {180, 227, 246}) EXPECT_EQ(transformed(byte(b)), "<180>") << b;
}

TEST(VenturaCodeTable, LowerBytesPassUnchanged) {
  std::string lower;
  for (int b = 0; b < 128; ++b) lower += byte(b);
  EXPECT_EQ(transformed(lower), lower);
  EXPECT_EQ(transformed("<128>"), "<128>");  // angle brackets are not escaped
  EXPECT_EQ(transformed("\x80\r\n"), "<065>\r\n");
  EXPECT_EQ(transformed("A\x7F\x80"), "A\x7F<065>");
}

// Runs convertFile with the table on IN.DOC -> OUT.TXT; false when it
// ended the program.
bool convertsWithTheTable(FakeSystem& system) {
  try {
    RunFiles runFiles(system);
    const OpenedInput input = openInput(system, currentDirectory, "IN.DOC");
    convertFile(system, system, runFiles, SIZE_MAX, input, "OUT.TXT", venturaCodeTable, false);
    return true;
  } catch (const ProgramEnd&) {
    return false;
  }
}

// The codes are stored eight bytes at a time, and plain text 16 bytes at a
// time around at most one code: lengths on both sides of those blocks and
// of a full chunk must give exactly the bytes of the golden file. The last
// pattern leaves 65,532 bytes of a block waiting before a chunk of codes, whose
// output fills the buffer to within four bytes of its end (the sanitizer
// build sees a store past it).
TEST(VenturaCodeTable, CodesThroughConvertFileAtEveryLength) {
  constexpr std::size_t chunk = inputChunkSize;
  std::mt19937 random(2024);
  std::string noise(2 * chunk + 40, '\0');
  for (char& c : noise) c = static_cast<char>(0x1B + random() % (256 - 0x1B));  // no 0x1A
  std::string runs;  // text and codes in runs that straddle the blocks
  while (runs.size() < noise.size())
    runs += std::string(1 + random() % 40, "x\xC5"[runs.size() % 2]);
  std::string sparse(noise.size(), 'e');  // one code in 17 bytes, at every place of a block in turn
  for (std::size_t i = 3; i < sparse.size(); i += 17) sparse[i] = static_cast<char>(0x80 + i % 128);
  struct Pattern {
    const char* what;
    std::string bytes;
  };
  const Pattern patterns[] = {
      {"codes only", std::string(noise.size(), '\xFF')},
      {"text only", std::string(noise.size(), 'a')},
      {"random bytes", noise},
      {"runs", runs},
      {"sparse codes", sparse},
      {"a block all but four bytes waiting, then codes", std::string(16383, '\xFF') +
                                                             std::string(chunk - 16383, 'a') +
                                                             std::string(chunk + 40, '\xFF')},
  };
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 70; ++n) lengths.push_back(n);
  for (const std::size_t n : {chunk - 1, chunk, chunk + 1, 2 * chunk + 33}) lengths.push_back(n);
  for (const Pattern& pattern : patterns) {
    for (const std::size_t length : lengths) {
      const std::string input = pattern.bytes.substr(0, length);
      FakeSystem system;
      system.files["IN.DOC"] = input;
      ASSERT_TRUE(convertsWithTheTable(system));
      ASSERT_EQ(system.files["OUT.TXT"], golden::transformed(".TXT", input))
          << pattern.what << ", " << length << " bytes";
    }
  }
}

}  // namespace

}  // namespace qz
