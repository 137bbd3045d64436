// A little memory held for the length of a run, so that a failed
// allocation can still be reported: the exception that carries the failure
// and the report are made from it.
#pragma once

namespace qz {

class MemoryReserve {
 public:
  // Holds the reserve, and from now on the first allocation that fails
  // gives it back before it throws std::bad_alloc.
  MemoryReserve();
  // Gives the reserve back, when it is still held, and the failure of an
  // allocation is the plain std::bad_alloc again.
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // False when not even the reserve could be had: nothing can be
  // allocated, not even the exception that would report it.
  bool held() const { return held_; }

 private:
  bool held_;
};

}  // namespace qz
