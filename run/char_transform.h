// The per-byte mapping that a conversion applies to every byte of a document.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

class CharTransform {
 public:
  // The most bytes that one input byte can become.
  virtual std::size_t maxBytesPerInput() const = 0;
  // Writes the bytes for each of `count` input bytes to `out`, in order, and
  // returns how many were written; `out` holds count * maxBytesPerInput().
  virtual std::size_t transform(const std::uint8_t* in, std::size_t count,
                                std::uint8_t* out) const = 0;

 protected:
  ~CharTransform() = default;
};

}  // namespace qz
