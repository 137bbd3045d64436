// copy_limit INPUT OUTPUT: the bound of a read-transform-write design. It
// reads 64 KiB at a time into one page-aligned buffer, applies a transform
// that the compiler turns into a few vector instructions (every byte XOR
// 0x20) into a second one, and writes that, with nothing else around it:
// no end-of-data search, no table, no error report. Q1TO5 is timed beside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qz {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;
alignas(4096) std::uint8_t in[chunkSize];
alignas(4096) std::uint8_t out[chunkSize];

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int runTool(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: copy_limit INPUT OUTPUT\n", stderr);
    return 2;
  }
  const int input = open(argv[1], O_RDONLY);
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (input < 0 || output < 0) {
    std::perror("copy_limit: open");
    return 1;
  }
  for (;;) {
    const ssize_t got = read(input, in, chunkSize);
    if (got < 0) {
      std::perror("copy_limit: read");
      return 1;
    }
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < count; ++i) out[i] = in[i] ^ 0x20;
    if (!writeAll(output, out, count)) {
      std::perror("copy_limit: write");
      return 1;
    }
  }
  if (close(input) != 0 || close(output) != 0) {
    std::perror("copy_limit: close");
    return 1;
  }
  return 0;
}

}  // namespace qz

int main(int argc, char** argv) { return qz::runTool(argc, argv); }
