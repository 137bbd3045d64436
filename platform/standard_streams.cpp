#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace qz {

namespace {

// Whether `fd` is closed; when it is, /dev/null takes its number (the
// lowest free one, as the lower ones are open by now).
bool filledWhenClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1) return false;
  const int null = open("/dev/null", O_RDWR | O_NOCTTY);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return true;
}

}  // namespace

ClosedStandardStreams openClosedStandardStreams() {
  ClosedStandardStreams closed;
  closed.input = filledWhenClosed(STDIN_FILENO);
  closed.output = filledWhenClosed(STDOUT_FILENO);
  closed.error = filledWhenClosed(STDERR_FILENO);
  return closed;
}

}  // namespace qz
