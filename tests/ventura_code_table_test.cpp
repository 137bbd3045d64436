/*
 * Runs bytes through the code table's transform and compares the text that comes out: bytes below
 * 128 stay as they are, and each byte from 128 up becomes a decimal code in angle brackets. A few
 * rows are pinned by hand, and the golden file then covers all 256 values, so an error in either
 * source shows up against the other.
 */
#include "ventura/ventura_code_table.h"

#include <gtest/gtest.h>

#include <string>

#include "golden_files.h"

namespace {

// The transform writes through a bare pointer, so the buffer is sized for the longest possible
// result first and cut to the returned count afterwards.
std::string transformed(const std::string& input) {
  std::string out(input.size() * venturaCodeTable.maxBytesPerInput(), '\0');
  const std::size_t written =
      venturaCodeTable.transform(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(),
                                 reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(written);
  return out;
}

// Takes an int so that a loop can count to 256 and stop; the length of 1 keeps byte 0, which a C
// string would drop.
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

TEST(VenturaCodeTable, PinnedRows) {
  const struct {
    int input;
    const char* code;
  } rows[] = {
      {128, "<065>"}, {129, "<128>"}, {133, "<132>"}, {134, "<134>"}, {174, "<181>"},
      {175, "<182>"}, {224, "<183>"}, {226, "<178>"}, {235, "<177>"}, {240, "<133>"},
      {245, "<181>"}, {247, "<177>"}, {252, "<173>"}, {253, "<185>"}, {254, "<254>"},
      {255, "<255>"},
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
  // The rows start at byte 128: 128 is row 0 and 255 is row 127.
  for (int b = 128; b < 256; ++b) {
    const VenturaCode& row = venturaCodeRows[static_cast<std::size_t>(b - 128)];
    const std::string& code = codes[static_cast<std::size_t>(b)];
    // Ends the test on a wrong length, since the checks below index up to code[4].
    ASSERT_EQ(code.size(), 5u) << b;
    EXPECT_EQ(code.front(), '<') << b;
    EXPECT_EQ(code.back(), '>') << b;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(code[i] >= '0' && code[i] <= '9') << b;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(row[i], static_cast<unsigned char>(code[i])) << b;
    }
  }
}

// A code therefore cannot be turned back into one certain byte.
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
  // 127 is the last byte passed through and 128 the first coded: three bytes in, seven out.
  EXPECT_EQ(transformed("A\x7F\x80"), "A\x7F<065>");
}

}  // namespace
