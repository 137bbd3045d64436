#include "versionmaps/byte_map.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qz {

namespace {

// Entries 0-127 equal their index; the upper half is given row by row.
constexpr ByteTable withUpperHalf(const std::array<std::uint8_t, 128>& upper) {
  ByteTable table{};
  for (std::size_t i = 0; i < 128; ++i) table[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < 128; ++i) table[128 + i] = upper[i];
  return table;
}

// Version 1 to version 5.5: entry b (b = 128 + column) is the version 5.5
// byte for the version 1 byte b. Bytes 0-127 are copied.
// Its rows for 128-223 hold the same numbers as the Ventura code table of
// QZTOVP (ventura/ventura_code_table.cpp), and that is no link: each table
// is a fixed table of its own, this one a coding of the word processor,
// that one the names Ventura Publisher gives to characters, and from 224 on
// they part. Neither is derived from the other, so that a change to one
// never moves the other; the tests pin each against literal values and its
// golden file.
constexpr ByteTable versionOneToFiveTable = withUpperHalf({
    65,  128, 129, 130, 131, 132, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 128-143
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 144-159
    160, 161, 162, 163, 164, 165, 167, 168, 169, 170, 171, 172, 174, 175, 181, 182,  // 160-175
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,  // 176-191
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 192-207
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,  // 208-223
    183, 184, 189, 190, 198, 199, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216,  // 224-239
    133, 166, 245, 246, 247, 248, 249, 250, 251, 252, 253, 210, 173, 239, 254, 255,  // 240-255
});

// Version 5 to version 1, the same shape; the tilde (126) is the one lower
// byte that changes: it becomes 128.
constexpr ByteTable versionFiveToOneTable = [] {
  ByteTable table = withUpperHalf({
      129, 130, 131, 132, 133, 240, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 128-143
      144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 144-159
      160, 161, 162, 163, 164, 165, 241, 166, 167, 168, 169, 170, 171, 252, 172, 173,  // 160-175
      176, 177, 178, 179, 180, 174, 175, 224, 225, 185, 186, 187, 188, 226, 227, 191,  // 176-191
      192, 193, 194, 195, 196, 197, 228, 229, 200, 201, 202, 203, 204, 205, 206, 230,  // 192-207
      231, 232, 233, 234, 235, 236, 237, 238, 239, 217, 218, 219, 220, 221, 222, 223,  // 208-223
      60,  32,  32,  32,  32,  128, 133, 136, 142, 32,  147, 155, 157, 158, 159, 21,   // 224-239
      62,  32,  32,  32,  32,  160, 165, 168, 174, 227, 235, 237, 238, 239, 254, 255,  // 240-255
  });
  table['~'] = 128;
  return table;
}();

void translateBytes(const std::uint8_t* table, const std::uint8_t* in, std::size_t count,
                    std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = table[in[i]];
}

#if defined(__x86_64__)
// 32 bytes at a time: a byte's high nibble picks a row of sixteen entries
// and its low nibble the entry, which one shuffle looks up for all 32 bytes
// at once. Only the rows that change something are looked up; a block of
// bytes below 128 is copied whole when the lower rows change nothing.
__attribute__((target("avx2"))) void translateBlocks(const std::uint8_t* table,
                                                     std::uint16_t changedRows,
                                                     const std::uint8_t* in, std::size_t count,
                                                     std::uint8_t* out) {
  __m256i rowEntries[16];
  __m256i rowNumbers[16];
  int rows = 0;
  for (int row = 0; row < 16; ++row) {
    if ((changedRows & (1u << row)) == 0) continue;
    rowEntries[rows] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * row)));
    rowNumbers[rows] = _mm256_set1_epi8(static_cast<char>(row));
    ++rows;
  }
  const bool lowerRowsCopy = (changedRows & 0x00FF) == 0;
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i result = bytes;
    if (!lowerRowsCopy || _mm256_movemask_epi8(bytes) != 0) {
      const __m256i column = _mm256_and_si256(bytes, lowNibble);
      const __m256i row = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowNibble);
      for (int r = 0; r < rows; ++r) {
        const __m256i inRow = _mm256_cmpeq_epi8(row, rowNumbers[r]);
        result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(rowEntries[r], column), inRow);
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
  }
  translateBytes(table, in + i, count - i, out + i);
}

// 64 bytes at a time with AVX-512: one two-register permute looks up the
// upper half of the table by the low seven bits of each byte, and the top
// bit picks it. In the lower half only the rows that change something are
// looked up, each with a shuffle of its sixteen entries, as above: Q5TO1
// changes one lower row, Q1TO5 none.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void translateWideBlocks(
    const std::uint8_t* table, std::uint16_t changedRows, const std::uint8_t* in, std::size_t count,
    std::uint8_t* out) {
  __m512i rowEntries[8];
  __m512i rowNumbers[8];
  int rows = 0;
  for (int row = 0; row < 8; ++row) {
    if ((changedRows & (1u << row)) == 0) continue;
    std::uint8_t entries[64];  // the row's sixteen entries in each 128-bit lane
    for (int lane = 0; lane < 4; ++lane) std::memcpy(entries + 16 * lane, table + 16 * row, 16);
    rowEntries[rows] = _mm512_loadu_si512(entries);
    rowNumbers[rows] = _mm512_set1_epi8(static_cast<char>(row));
    ++rows;
  }
  const __m512i upperFirst = _mm512_loadu_si512(table + 128);
  const __m512i upperSecond = _mm512_loadu_si512(table + 192);
  const __m512i lowNibble = _mm512_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i bytes = _mm512_loadu_si512(in + i);
    __m512i result = bytes;
    if (rows > 0) {
      const __m512i column = _mm512_and_si512(bytes, lowNibble);
      const __m512i row = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), lowNibble);
      for (int r = 0; r < rows; ++r) {
        result = _mm512_mask_shuffle_epi8(result, _mm512_cmpeq_epi8_mask(row, rowNumbers[r]),
                                          rowEntries[r], column);
      }
    }
    const __m512i upper = _mm512_permutex2var_epi8(upperFirst, bytes, upperSecond);
    _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), result, upper));
  }
  translateBlocks(table, changedRows, in + i, count - i, out + i);
}

#endif

// Asked once at start.
const TranslationWay widestWay = [] {
  TranslationWay widest = TranslationWay::byteByByte;
  for (const TranslationWay way : {TranslationWay::avx2Blocks, TranslationWay::avx512Blocks}) {
    if (processorRuns(way)) widest = way;
  }
  return widest;
}();

}  // namespace

bool processorRuns(TranslationWay way) {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the features must be read in before the query
  switch (way) {
    case TranslationWay::byteByByte:
      return true;
    case TranslationWay::avx2Blocks:
      return __builtin_cpu_supports("avx2") != 0;
    case TranslationWay::avx512Blocks:
      return __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  }
  return false;
#else
  return way == TranslationWay::byteByByte;
#endif
}

void ByteMap::translate(TranslationWay way, const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) const {
  switch (way) {
#if defined(__x86_64__)
    case TranslationWay::avx512Blocks:
      translateWideBlocks(table_.data(), changedRows_, in, count, out);
      return;
    case TranslationWay::avx2Blocks:
      translateBlocks(table_.data(), changedRows_, in, count, out);
      return;
#endif
    default:
      translateBytes(table_.data(), in, count, out);
  }
}

std::size_t ByteMap::transform(const std::uint8_t* in, std::size_t count, std::uint8_t* out) const {
  translate(widestWay, in, count, out);
  return count;
}

const ByteMap versionOneToFiveMap{versionOneToFiveTable};
const ByteMap versionFiveToOneMap{versionFiveToOneTable};

}  // namespace qz
