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

// The low bytes of the rows, laid out for copying five at a time.
using CodeBytes = std::array<std::uint8_t, 5>;
constexpr std::array<CodeBytes, 128> lowBytesOf(const std::array<VenturaCode, 128>& table) {
  std::array<CodeBytes, 128> bytes{};
  for (std::size_t row = 0; row < 128; ++row) {
    for (std::size_t i = 0; i < 5; ++i) bytes[row][i] = static_cast<std::uint8_t>(table[row][i] & 0xFF);
  }
  return bytes;
}

constexpr std::array<CodeBytes, 128> codeBytes = lowBytesOf(rows);

}  // namespace

const std::array<VenturaCode, 128> venturaCodeRows = rows;

std::size_t VenturaCodeTable::transform(const std::uint8_t* in, std::size_t count,
                                        std::uint8_t* out) const {
  std::uint8_t* next = out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = in[i];
    if (byte < 128) {
      *next++ = byte;
    } else {
      std::memcpy(next, codeBytes[byte - 128u].data(), 5);
      next += 5;
    }
  }
  return static_cast<std::size_t>(next - out);
}

const VenturaCodeTable venturaCodeTable{};
