// The one way the platform repeats a system call that a signal cut short
// (EINTR), which is never a failure, and the read and write built on it:
// a safe read and a full write, as coreutils has them.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace qz {

// Calls `call` again for as long as it fails with EINTR; returns its first
// other result, with errno as that call left it.
template <typename Call>
auto retryInterrupted(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// What a read or write does when its descriptor does not block (O_NONBLOCK)
// and the call would have to wait: fail with EAGAIN, or wait in poll until
// the descriptor is ready (for an output created so, or a standard stream
// set so by the caller, who shares its flags and keeps them).
enum class WhenWouldWait { fail, wait };

// Waits until `fd` has data (POLLIN) or can take it (POLLOUT). False when
// the wait itself fails, with its errno.
inline bool waitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  return retryInterrupted([&] { return poll(&entry, 1, -1); }) >= 0;
}

// One read of up to `capacity` bytes that no signal cuts short: the count
// (0 at the end of the file), or -1 with errno.
inline ssize_t safeRead(int fd, void* buffer, std::size_t capacity, WhenWouldWait whenWouldWait) {
  for (;;) {
    const ssize_t count = read(fd, buffer, capacity);
    if (count >= 0) return count;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && whenWouldWait == WhenWouldWait::wait && waitUntilReady(fd, POLLIN)) {
      continue;
    }
    return -1;
  }
}

// Writes all `size` bytes, a part at a time as the file takes them, unless
// a write fails; returns how many were written. Fewer than `size` is a
// failure with its errno: ENOSPC when a write took nothing and told no
// error, as a full disk does.
inline std::size_t fullWrite(int fd, const void* data, std::size_t size,
                             WhenWouldWait whenWouldWait) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = write(fd, bytes + written, size - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) {
      errno = ENOSPC;
      return written;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && whenWouldWait == WhenWouldWait::wait && waitUntilReady(fd, POLLOUT)) {
      continue;
    }
    return written;
  }
  return written;
}

}  // namespace qz
