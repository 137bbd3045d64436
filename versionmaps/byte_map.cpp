#include "versionmaps/byte_map.h"

#include <cstddef>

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

}  // namespace

std::size_t ByteMap::transform(const std::uint8_t* in, std::size_t count,
                               std::uint8_t* out) const {
  // The table's address is taken once: `out` may alias anything, so the
  // compiler would otherwise fetch it again for every byte.
  const std::uint8_t* const table = table_.data();
  for (std::size_t i = 0; i < count; ++i) out[i] = table[in[i]];
  return count;
}

const ByteMap versionOneToFiveMap{versionOneToFiveTable};
const ByteMap versionFiveToOneMap{versionFiveToOneTable};
