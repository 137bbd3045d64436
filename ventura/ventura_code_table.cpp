#include "ventura/ventura_code_table.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr VenturaCode codeFor(int number) {
  return {u'<', static_cast<std::uint16_t>(u'0' + number / 100),
          static_cast<std::uint16_t>(u'0' + number / 10 % 10),
          static_cast<std::uint16_t>(u'0' + number % 10), u'>'};
}

// Entry b - 128 is the Ventura code number of byte b; each becomes a row of
// "<", three digits with leading zeros, ">".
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

constexpr std::size_t blockSize = 32;

// True when no byte of the block at `in` is above 127.
bool isPlainBlock(const std::uint8_t* in) {
  std::uint64_t words[blockSize / 8];
  std::memcpy(words, in, blockSize);
  return ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0;
}

}  // namespace

const std::array<VenturaCode, 128> venturaCodeRows = rows;

// Every byte but the last is stored as a whole word: byte i starts at most
// 5i bytes into `out`, so its word ends inside the 5 * count bytes there
// for every i up to count - 2. A block of bytes below 128 is copied whole.
std::size_t VenturaCodeTable::transform(const std::uint8_t* in, std::size_t count,
                                        std::uint8_t* out) const {
  if (count == 0) return 0;
  std::uint8_t* next = out;
  std::size_t i = 0;
  for (; count - i > blockSize; i += blockSize) {
    if (isPlainBlock(in + i)) {
      std::memcpy(next, in + i, blockSize);
      next += blockSize;
    } else {
      for (std::size_t k = 0; k < blockSize; ++k) next = putWord(next, in[i + k]);
    }
  }
  for (; i + 1 < count; ++i) next = putWord(next, in[i]);
  const std::uint8_t last = in[i];
  std::memcpy(next, storedWords[last].data(), writtenLength(last));
  return static_cast<std::size_t>(next - out) + writtenLength(last);
}

const VenturaCodeTable venturaCodeTable{};
