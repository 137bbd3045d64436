// One-byte-for-one-byte transforms between the version 1 and version 5.5
// codings of the word processor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "run/char_transform.h"

namespace qz {

using ByteTable = std::array<std::uint8_t, 256>;

// Bit r is set when some entry of row r (entries 16r to 16r+15) differs
// from its index; rows left unset copy their bytes.
constexpr std::uint16_t changedRowsOf(const ByteTable& table) {
  std::uint16_t rows = 0;
  for (std::size_t b = 0; b < table.size(); ++b) {
    if (table[b] != b) rows = static_cast<std::uint16_t>(rows | (1u << (b / 16)));
  }
  return rows;
}

// The ways a ByteMap can translate, narrowest first: byte by byte, in
// blocks of 32 bytes (AVX2) or of 64 (AVX-512 VBMI). `transform` takes the
// widest that the processor runs; the tests try each of them.
enum class TranslationWay { byteByByte, avx2Blocks, avx512Blocks };
bool processorRuns(TranslationWay way);

// A CharTransform backed by a table: entry b is the byte written for b.
class ByteMap final : public CharTransform {
 public:
  explicit constexpr ByteMap(const ByteTable& table)
      : table_(table), changedRows_(changedRowsOf(table)) {}
  std::size_t maxBytesPerInput() const override { return 1; }
  std::size_t transform(const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) const override;
  // The transform in the given way, which the processor must run.
  void translate(TranslationWay way, const std::uint8_t* in, std::size_t count,
                 std::uint8_t* out) const;
  std::uint8_t operator[](std::uint8_t byte) const { return table_[byte]; }

 private:
  const ByteTable& table_;
  std::uint16_t changedRows_;
};

extern const ByteMap versionOneToFiveMap;  // Q1TO5
extern const ByteMap versionFiveToOneMap;  // Q5TO1

}  // namespace qz
