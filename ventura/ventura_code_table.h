// The transform of QZTOVP: bytes 128-255 become the five-character codes
// ("<065>") under which Ventura Publisher names them; bytes 0-127 are copied.
#pragma once

#include <array>
#include <cstdint>

#include "run/char_transform.h"

namespace qz {

// One code as the table holds it: five characters, each a 16-bit value
// whose low byte is the one written.
using VenturaCode = std::array<std::uint16_t, 5>;

// Row b - 128 is the code for byte b.
extern const std::array<VenturaCode, 128> venturaCodeRows;

class VenturaCodeTable final : public CharTransform {
 public:
  std::size_t maxBytesPerInput() const override { return 5; }
  std::size_t transform(const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) const override;
};

extern const VenturaCodeTable venturaCodeTable;

}  // namespace qz
