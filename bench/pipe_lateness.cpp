// pipe_lateness BLOCKS BYTES INTERVAL_MS COMMAND [ARG ...]: runs the command
// between two pipes, as the middle of a pipeline, writes BLOCKS blocks of
// BYTES bytes of plain text into it, one every INTERVAL_MS milliseconds,
// then ends its input, and reads what comes out. A block is late by the
// time from its last byte going in to as many bytes as all blocks so far
// coming out (the filters timed give a byte for a byte of such text).
// Prints the mean and the greatest lateness in microseconds; exits with
// the command's status.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;

long long microsecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// A command started between two pipes: what goes into `input` is its
// standard input, and its standard output comes out of `output`.
struct Filter {
  pid_t pid;
  int input;
  int output;
};

// Starts the command; false, with the reason shown, when it could not be.
bool startFilter(char** command, Filter& filter) {
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) {
    std::perror("pipe_lateness: pipe");
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("pipe_lateness: fork");
    return false;
  }
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    execvp(command[0], command);
    std::perror("pipe_lateness: exec");
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  filter = {child, input[1], output[0]};
  return true;
}

// Writes `blocks` copies of `block` into the filter, one every `interval`,
// then ends its input, and reads what comes out until every block has or
// the output ends; `lateness` gets each block's lateness in microseconds.
// False, with the reason shown, when a write fails.
bool timeBlocks(const Filter& filter, const std::string& block, std::size_t blocks,
                std::chrono::milliseconds interval, std::vector<long long>& lateness) {
  std::vector<Clock::time_point> written;
  std::size_t received = 0;
  Clock::time_point due = Clock::now();
  std::vector<char> buffer(1 << 16);
  while (lateness.size() < blocks) {
    Clock::time_point now = Clock::now();
    if (written.size() < blocks && now >= due) {
      if (!writeAll(filter.input, block.data(), block.size())) {
        std::perror("pipe_lateness: write");
        return false;
      }
      written.push_back(Clock::now());
      due += interval;
      if (written.size() == blocks) close(filter.input);
      continue;
    }
    const int timeout =
        written.size() < blocks
            ? static_cast<int>(std::max<long long>(0, microsecondsBetween(now, due) / 1000 + 1))
            : -1;
    pollfd readable{filter.output, POLLIN, 0};
    if (poll(&readable, 1, timeout) <= 0) continue;
    const ssize_t got = read(filter.output, buffer.data(), buffer.size());
    if (got <= 0) break;  // the command ended its output early
    received += static_cast<std::size_t>(got);
    now = Clock::now();
    while (lateness.size() < written.size() && received >= (lateness.size() + 1) * block.size()) {
      lateness.push_back(microsecondsBetween(written[lateness.size()], now));
    }
  }
  return true;
}

}  // namespace

int runTool(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: pipe_lateness BLOCKS BYTES INTERVAL_MS COMMAND [ARG ...]\n", stderr);
    return 2;
  }
  const auto blocks = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  const auto bytes = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  const std::chrono::milliseconds interval(std::strtol(argv[3], nullptr, 10));
  if (blocks == 0 || bytes == 0) {
    std::fputs("pipe_lateness: BLOCKS and BYTES must be above 0\n", stderr);
    return 2;
  }
  Filter filter{};
  if (!startFilter(argv + 4, filter)) return 2;

  // Lines of letters, the last byte of each block a line end.
  std::string block(bytes, 'a');
  for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<char>('a' + i % 26);
  block.back() = '\n';

  std::vector<long long> lateness;
  if (!timeBlocks(filter, block, blocks, interval, lateness)) return 2;
  close(filter.output);
  int status = 0;
  waitpid(filter.pid, &status, 0);
  if (lateness.size() < blocks) {
    std::fprintf(stderr, "pipe_lateness: %zu of %zu blocks came out\n", lateness.size(), blocks);
    return 2;
  }
  long long sum = 0;
  for (const long long late : lateness) sum += late;
  std::printf("%lld %lld\n", sum / static_cast<long long>(blocks),
              *std::max_element(lateness.begin(), lateness.end()));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qz

int main(int argc, char** argv) { return qz::runTool(argc, argv); }
