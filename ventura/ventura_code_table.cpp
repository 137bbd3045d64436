#include "ventura/ventura_code_table.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

constexpr VenturaCode codeFor(int number) {
  return {u'<', static_cast<std::uint16_t>(u'0' + number / 100),
          static_cast<std::uint16_t>(u'0' + number / 10 % 10),
          static_cast<std::uint16_t>(u'0' + number % 10), u'>'};
}

// Entry b - 128 is the Ventura code number of byte b; each becomes a row of
// "<", three digits with leading zeros, ">".
// The numbers for 128-223 are those of the version 1 to 5.5 byte map
// (versionmaps/byte_map.cpp), and that is no link: each table is a fixed
// table of its own, this one the names Ventura Publisher gives to
// characters, that one a coding of the word processor, and from 224 on they
// part. Neither is derived from the other, so that a change to one never
// moves the other; the tests pin each against literal values and its
// golden file.
constexpr std::array<VenturaCode, 128> rowsFor(const std::array<int, 128>& numbers) {
  std::array<VenturaCode, 128> rows{};
  for (std::size_t i = 0; i < 128; ++i) rows[i] = codeFor(numbers[i]);
  return rows;
}

constexpr std::array<VenturaCode, 128> rows = rowsFor({
    65,  128, 129, 130, 131, 132, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,  // 128-143
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,  // 144-159
    160, 161, 162, 163, 164, 165, 167, 168, 169, 170, 171, 172, 174, 175, 181, 182,  // 160-175
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,  // 176-191
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  // 192-207
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,  // 208-223
    183, 184, 178, 180, 176, 199, 207, 208, 209, 210, 194, 177, 213, 214, 215, 216,  // 224-239
    133, 166, 160, 165, 169, 181, 180, 177, 214, 215, 216, 210, 173, 185, 254, 255,  // 240-255
});

// What each byte writes, as eight bytes to store at once: the low bytes of
// its row's five characters, or the byte itself below 128. The bytes past
// the written ones are overwritten by what follows.
using StoredWord = std::array<std::uint8_t, 8>;
constexpr std::array<StoredWord, 256> storedWordsOf(const std::array<VenturaCode, 128>& table) {
  std::array<StoredWord, 256> words{};
  for (std::size_t byte = 0; byte < 128; ++byte) words[byte][0] = static_cast<std::uint8_t>(byte);
  for (std::size_t row = 0; row < 128; ++row) {
    for (std::size_t i = 0; i < 5; ++i) {
      words[128 + row][i] = static_cast<std::uint8_t>(table[row][i] & 0xFF);
    }
  }
  return words;
}

constexpr std::array<StoredWord, 256> storedWords = storedWordsOf(rows);

// How many bytes of its word a byte writes: 1 below 128, else 5.
constexpr std::size_t writtenLength(std::uint8_t byte) { return 1u + 4u * (byte >> 7); }

// Stores the word of `byte` at `next`, which must have room for eight.
std::uint8_t* putWord(std::uint8_t* next, std::uint8_t byte) {
  std::memcpy(next, storedWords[byte].data(), 8);
  return next + writtenLength(byte);
}

// Where each of eight bytes starts in the output of the eight, and how
// long that output is, for each pattern of bytes above 127 among them
// (bit k for byte k): entry 0b101 puts bytes 0 to 7 at 0, 5, 6, 11, 12 ...
struct GroupLayout {
  std::array<std::uint8_t, 8> starts;
  std::uint8_t length;
};
constexpr std::array<GroupLayout, 256> groupLayouts = [] {
  std::array<GroupLayout, 256> layouts{};
  for (std::size_t pattern = 0; pattern < 256; ++pattern) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      layouts[pattern].starts[k] = static_cast<std::uint8_t>(at);
      at += ((pattern >> k) & 1) != 0 ? 5 : 1;
    }
    layouts[pattern].length = static_cast<std::uint8_t>(at);
  }
  return layouts;
}();

// Eight bytes as one word, byte k in bits 8k to 8k + 7.
std::uint64_t groupAt(const std::uint8_t* in) {
  std::uint64_t word = 0;
  std::memcpy(&word, in, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// Bit k set when byte k of the 16 at `in` is above 127. Without SSE2 the
// multiply moves the top bit of byte k of a group to bit 56 + k, and no
// two of its terms meet.
unsigned upperBytesOf(const std::uint8_t* in) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  return static_cast<unsigned>(_mm_movemask_epi8(block));
#else
  const auto ofGroup = [](std::uint64_t group) {
    return static_cast<unsigned>(((group & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
  };
  return ofGroup(groupAt(in)) | ofGroup(groupAt(in + 8)) << 8;
#endif
}

// Stores the words of a group's eight bytes where the layout puts them;
// needs room for 43 bytes at `next`.
std::uint8_t* putGroup(std::uint8_t* next, std::uint64_t group, unsigned upperBytes) {
  const GroupLayout& layout = groupLayouts[upperBytes];
  for (std::size_t k = 0; k < 8; ++k) {
    std::memcpy(next + layout.starts[k], storedWords[(group >> (8 * k)) & 0xFF].data(), 8);
  }
  return next + layout.length;
}

constexpr std::size_t blockSize = 16;

}  // namespace

const std::array<VenturaCode, 128> venturaCodeRows = rows;

// Blocks of 16 bytes, none of them with a branch per byte. A block with at
// most one byte above 127 is stored whole, then the code over that byte
// and the rest of the block behind it; a block with more stores one word
// per byte where the layouts of its two groups put them. Plain text takes
// the first way, random bytes the second, each nearly always, so the
// choice is well predicted. What either writes past the block's output is
// overwritten by the next block, or lies past the end.
//
// The blocks stop 33 bytes before the end, the most they read; then every
// byte but the last is stored as a whole word: byte i starts at most 5i
// bytes into `out`, so its word ends inside the 5 * count bytes there for
// every i up to count - 2.
std::size_t VenturaCodeTable::transform(const std::uint8_t* in, std::size_t count,
                                        std::uint8_t* out) const {
  if (count == 0) return 0;
  std::uint8_t* next = out;
  std::size_t i = 0;
  for (; count - i >= 2 * blockSize + 1; i += blockSize) {
    const unsigned upperBytes = upperBytesOf(in + i);
    if ((upperBytes & (upperBytes - 1)) == 0) {
      const auto coded = static_cast<unsigned>(__builtin_ctz(upperBytes | 1u << blockSize));
      std::memcpy(next, in + i, blockSize);
      std::memcpy(next + coded, storedWords[in[i + coded]].data(), 8);
      std::memcpy(next + coded + 5, in + i + coded + 1, blockSize);
      next += blockSize + (upperBytes != 0 ? 4 : 0);
    } else {
      next = putGroup(next, groupAt(in + i), upperBytes & 0xFF);
      next = putGroup(next, groupAt(in + i + 8), upperBytes >> 8);
    }
  }
  for (; i + 1 < count; ++i) next = putWord(next, in[i]);
  const std::uint8_t last = in[i];
  std::memcpy(next, storedWords[last].data(), writtenLength(last));
  return static_cast<std::size_t>(next - out) + writtenLength(last);
}

const VenturaCodeTable venturaCodeTable{};

}  // namespace qz
