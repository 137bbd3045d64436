/*
 * Checks the two byte maps between version one and version five, first entry by entry and then as
 * bulk translation. The entries are held against pinned pairs, the golden files and a few
 * properties of the whole table. The last test takes the table itself as its reference, so a wrong
 * entry shows up in the earlier tests and not in that one.
 */
#include "versionmaps/byte_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>
#include <vector>

#include "support/golden_files.h"

namespace qz {

namespace {

// The maps do not undo each other everywhere: 224 becomes 183 and comes back as 224, but 128
// becomes 65, which the other map leaves at 65.
TEST(ByteMaps, PinnedEntries) {
  struct Entry {
    const ByteMap& map;
    int input;
    int output;
  };
  const Entry entries[] = {
      {versionOneToFiveMap, 128, 65},  {versionOneToFiveMap, 129, 128},
      {versionOneToFiveMap, 133, 132}, {versionOneToFiveMap, 134, 134},
      {versionOneToFiveMap, 174, 181}, {versionOneToFiveMap, 224, 183},
      {versionOneToFiveMap, 240, 133}, {versionOneToFiveMap, 251, 210},
      {versionOneToFiveMap, 252, 173}, {versionOneToFiveMap, 253, 239},
      {versionFiveToOneMap, 126, 128}, {versionFiveToOneMap, 127, 127},
      {versionFiveToOneMap, 128, 129}, {versionFiveToOneMap, 133, 240},
      {versionFiveToOneMap, 166, 241}, {versionFiveToOneMap, 183, 224},
      {versionFiveToOneMap, 224, 60},  {versionFiveToOneMap, 239, 21},
      {versionFiveToOneMap, 240, 62},  {versionFiveToOneMap, 249, 227},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(e.map[static_cast<std::uint8_t>(e.input)], e.output) << "entry " << e.input;
  }
}

// All 256 entries of each map as the golden files have them.
TEST(ByteMaps, EveryEntryAsTheGoldenFilesHaveIt) {
  const struct {
    const ByteMap& map;
    const char* extension;
  } maps[] = {{versionOneToFiveMap, ".QZ5"}, {versionFiveToOneMap, ".QZ1"}};
  for (const auto& m : maps) {
    const golden::Codes& codes = golden::codesOf(m.extension);
    for (int b = 0; b < 256; ++b) {
      const std::size_t entry = static_cast<std::size_t>(b);
      // Stops the test before [0] is read from an empty code.
      ASSERT_EQ(codes[entry].size(), 1u);
      // Where plain char is signed, a code of 240 would read as -16 and not match without the
      // cast.
      EXPECT_EQ(m.map[static_cast<std::uint8_t>(b)], static_cast<unsigned char>(codes[entry][0]))
          << m.extension << " entry " << b;
    }
  }
}

TEST(ByteMaps, LowerHalfIsCopiedExceptTheTildeOfVersionFive) {
  for (int b = 0; b < 128; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(versionOneToFiveMap[byte], b);
    // The tilde, 126, becomes 128 in this direction, as pinned above.
    if (b != '~') {
      EXPECT_EQ(versionFiveToOneMap[byte], b);
    }
  }
  EXPECT_EQ(versionOneToFiveMap[0x1A], 0x1A);
  EXPECT_EQ(versionFiveToOneMap[0x1A], 0x1A);
}

TEST(ByteMaps, SharedOutputsAndFixedEnds) {
  for (const ByteMap* map : {&versionOneToFiveMap, &versionFiveToOneMap}) {
    EXPECT_EQ((*map)[254], 254);
    EXPECT_EQ((*map)[255], 255);
  }
  // 210 and 233 share the output 210, so this map cannot be reversed from its outputs alone.
  EXPECT_EQ(versionOneToFiveMap[210], 210);
  EXPECT_EQ(versionOneToFiveMap[233], 210);
  std::set<int> toSpace;
  // Starts at 128 because 32 maps to itself and would otherwise be in the set. Comparing whole
  // sets finds an extra input as well as a missing one.
  for (int b = 128; b < 256; ++b) {
    if (versionFiveToOneMap[static_cast<std::uint8_t>(b)] == 32) toSpace.insert(b);
  }
  EXPECT_EQ(toSpace, (std::set<int>{225, 226, 227, 228, 233, 241, 242, 243, 244}));
}

TEST(ByteMaps, TransformWritesOneByteForEachInput) {
  const std::uint8_t in[] = {0x41, 0x80, 0x0D, 0x0A, 0xE0, 0x7E};
  std::uint8_t out[sizeof in] = {};
  EXPECT_EQ(versionFiveToOneMap.transform(in, sizeof in, out), sizeof in);
  // 0x80 is 128 and becomes 129, 0xE0 is 224 and becomes 60, and 0x7E becomes 128; the other three
  // are copied.
  const std::uint8_t expected[] = {0x41, 129, 0x0D, 0x0A, 60, 128};
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + sizeof out),
            std::vector<std::uint8_t>(expected, expected + sizeof expected));
  EXPECT_EQ(versionOneToFiveMap.maxBytesPerInput(), 1u);
}

// Each way of translating that this processor runs must agree with the
// table for every byte, at every alignment, and in the tail that is shorter
// than a block.
TEST(ByteMaps, TransformAgreesWithTheTableAtEveryLengthAndOffset) {
  // The fixed seed gives the same bytes on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 random(12345);
  std::vector<std::uint8_t> in(300);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i);  // all 256
  std::shuffle(in.begin(), in.end(), random);
  // These 64 bytes, 72 to 127 and then 0 to 7, are all below 128 and fill one whole AVX-512 block.
  // At offset 8 the fourth such block starts exactly here (8 + 192 = 200).
  for (std::size_t i = 200; i < 264; ++i) in[i] = static_cast<std::uint8_t>(i % 128);  // ASCII run
  for (const TranslationWay way :
       {TranslationWay::byteByByte, TranslationWay::avx2Blocks, TranslationWay::avx512Blocks}) {
    // A way that the processor lacks is reported and passed over; running it would end the test
    // with an illegal instruction.
    if (!processorRuns(way)) {
      std::cout << "this processor does not run translation way " << static_cast<int>(way) << "\n";
      continue;
    }
    for (const ByteMap* map : {&versionOneToFiveMap, &versionFiveToOneMap}) {
      // Offsets 0 to 64 go through each position in a 64-byte block and back to the first.
      for (std::size_t offset = 0; offset < 65; ++offset) {
        // 7 shares no factor with the block sizes, so the lengths leave many different tails, and
        // length 0 is tried too.
        for (std::size_t length = 0; offset + length <= in.size(); length += 7) {
          // The one byte more is a guard: it must still be 0xEE afterwards, which shows a write
          // just past the end.
          std::vector<std::uint8_t> out(length + 1, 0xEE);
          map->translate(way, in.data() + offset, length, out.data());
          for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(out[i], (*map)[in[offset + i]])
                << "way " << static_cast<int>(way) << " offset " << offset << " length " << length;
          }
          ASSERT_EQ(out[length], 0xEE) << "wrote past the end";
        }
      }
    }
  }
}

}  // namespace

}  // namespace qz
