// One-byte-for-one-byte transforms between the version 1 and version 5.5
// codings of the word processor.
#pragma once

#include <array>
#include <cstdint>

#include "run/char_transform.h"

using ByteTable = std::array<std::uint8_t, 256>;

// A CharTransform backed by a table: entry b is the byte written for b.
class ByteMap final : public CharTransform {
 public:
  explicit constexpr ByteMap(const ByteTable& table) : table_(table) {}
  std::size_t maxBytesPerInput() const override { return 1; }
  std::size_t transform(const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out) const override;
  std::uint8_t operator[](std::uint8_t byte) const { return table_[byte]; }

 private:
  const ByteTable& table_;
};

extern const ByteMap versionOneToFiveMap;  // Q1TO5
extern const ByteMap versionFiveToOneMap;  // Q5TO1
