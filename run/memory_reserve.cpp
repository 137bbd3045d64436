#include "run/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace qz {

namespace {

// Enough for the exceptions of the run's end and what their unwinding and
// the report need; small enough to stay in the heap, where what it gives
// back is at hand for the next allocation.
constexpr std::size_t reserveSize = 16 * 1024;

void* reserve = nullptr;

void giveReserveBack() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
}

// The new handler: the allocation has failed, and the run ends with its
// report, made from the memory given back.
void failAllocation() {
  giveReserveBack();
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() : held_(false) {
  reserve = std::malloc(reserveSize);
  held_ = reserve != nullptr;
  if (held_) std::set_new_handler(failAllocation);
}

MemoryReserve::~MemoryReserve() {
  if (reserve != nullptr) giveReserveBack();
}

}  // namespace qz
