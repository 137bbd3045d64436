// What the callers' shells set up around the real programs: a memory limit,
// a reader that goes away, a standard output that does not block, an input
// whose writer pauses. Each program is started from bash -c on a
// pseudo-terminal, and the test checks its exit status, its report and the
// bytes that reached the other end.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/emulation.h"
#include "support/pty_driver.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace qz {

namespace {

struct Program {
  const char* name;
  const char* path;
  // The conversion of "a", 0x80 and a line feed, and of 0x80 alone.
  const char* firstLine;
  const char* highByte;
  const char* outputOfA;  // the output name of A.DOC
};
const Program programs[] = {
    {"Q1TO5", Q1TO5_PATH, "aA\n", "A", "A.QZ5"},
    {"Q5TO1", Q5TO1_PATH, "a\x81\n", "\x81", "A.QZ1"},
    {"QZTOVP", QZTOVP_PATH, "a<065>\n", "<065>", "A.TXT"},
};

// Test names show the program, not the bytes of the record.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// `script` under bash -c in `scratch`, with $P naming the program; the
// standard output of the shell is captured.
pty::Result runBash(const ScratchDirectory& scratch, const Program& program,
                    const std::string& script, int killAfterSeconds = 60) {
  pty::Request request =
      runRequest("/bin/bash", {"-c", "P=\"$0\"; " + script, program.path}, scratch.path());
  request.killAfterSeconds = killAfterSeconds;
  pty::Result result = pty::run(request);
  expectModeKept(result);
  return result;
}

// The limit of the address space swept in steps of 4 KiB, from below the
// least with which the program starts (the dynamic loader fails first,
// with 127) up to where a run has memory to spare: at every limit between,
// the run ends normally or with the report of a failed allocation, never
// aborted (134) or with another number. A normal end wrote the right bytes.
class EveryMemoryLimit : public testing::TestWithParam<Program> {};

TEST_P(EveryMemoryLimit, EndsNormallyOrWithItsReport) {
  if (withSanitizer)
    GTEST_SKIP() << "the sanitizer reserves more address space than ulimit -v allows";
  if (underEmulator())
    GTEST_SKIP() << QZ_EMULATOR " reserves more address space than the limit allows";
  const Program& program = GetParam();
  const struct {
    const char* what;
    const char* command;  // its report goes to `report`
    bool filter;          // its output is `out`, not A.DOC's output file
  } runs[] = {
      {"a search", "\"$P\" '*.DOC' > report", false},
      {"the filter", "\"$P\" -q - < A.DOC > out 2> report", true},
  };
  {
    for (const auto& run : runs) {
      SCOPED_TRACE(run.what);
      ScratchDirectory scratch;
      scratch.write("A.DOC", "a\x80\n");
      // Each line: the limit, the status, the report, and whether the
      // output holds the conversion. The sweep starts 64 KiB below the
      // first limit that gets past the loader and ends after 64 limits in
      // a row that end normally.
      const std::string script =
          "attempt() { rm -f A.Q* A.TXT out report; (ulimit -v $1; " + std::string(run.command) +
          "); status=$?; }\n"
          "kb=1024; attempt $kb; while [ $status = 127 ] && [ $kb -lt 65536 ]; do "
          "kb=$((kb + 64)); attempt $kb; done\n"
          "kb=$((kb - 64)); normal=0\n"
          "while [ $normal -lt 64 ]; do attempt $kb\n"
          "  if [ $status = 0 ]; then normal=$((normal + 1)); else normal=0; fi\n"
          "  if cmp -s " +
          std::string(run.filter ? "out" : program.outputOfA) +
          " expected; then same=same; else same=different; fi\n"
          "  echo \"$kb $status $same $(tr -d '\\r\\n' < report 2>/dev/null)\"; kb=$((kb + 4))\n"
          "done > sweep\n";
      scratch.write("expected", program.firstLine);
      const pty::Result result = runBash(scratch, program, script, 240);
      ASSERT_TRUE(result.exited);

      std::istringstream lines(scratch.read("sweep"));
      std::string line;
      bool started = false;
      int failures = 0;
      int normalEnds = 0;
      int limits = 0;
      while (std::getline(lines, line)) {
        ++limits;
        std::istringstream fields(line);
        int limit = 0;
        int status = -1;
        std::string same;
        std::string report;
        fields >> limit >> status >> same;
        std::getline(fields, report);
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        if (status == 127 && !started) continue;  // the loader could not start it
        started = true;
        if (status == 8) {
          ++failures;
          EXPECT_EQ(report.substr(0, 22), " " + screen::runtimeErrorStart + "008 at ");
          EXPECT_EQ(report.size(), 32U) << report;
        } else {
          ++normalEnds;
          EXPECT_EQ(status, 0) << report;
          EXPECT_EQ(same, "same");
        }
      }
      // The sweep crossed the range where memory runs out.
      EXPECT_GT(failures, 0) << limits << " limits";
      EXPECT_GE(normalEnds, 64);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryMemoryLimit, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& named) {
                           return std::string(named.param.name);
                         });

// A reader that goes away after the first byte is the same failure for
// every program, however much of the failing write the pipe took (QZTOVP
// writes five bytes for each byte above 127, more than the pipe holds): a
// general failure, 162. A full device and the shell's file-size limit stay
// disk write errors, 101.
TEST(SharedStreams, AFailedWriteKeepsItsOwnNumber) {
  const struct {
    const char* what;
    const char* script;
    const char* status;
    std::string report;
    bool bytesReachFirst;  // the file `first` holds the output's first bytes
  } cases[] = {
      {"a reader that goes away", "\"$P\" - < BIG.DOC 2> report | head -c1 > first",
       "status 162 0\n", screen::runtimeError("162", "0001:0040"), true},
      {"a full device", "\"$P\" - < BIG.DOC 2> report > /dev/full", "status 101\n",
       screen::runtimeError("101", "0001:0040"), false},
      {"a file-size limit", "(ulimit -f 100; exec \"$P\" - < BIG.DOC 2> report > first)",
       "status 101\n", screen::runtimeError("101", "0001:0040"), true},
  };
  for (const Program& program : programs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program.name) + ", " + c.what);
      ScratchDirectory scratch;
      scratch.write("BIG.DOC", std::string(4 << 20, '\x80'));
      const pty::Result result =
          runBash(scratch, program, std::string(c.script) + "; echo \"status ${PIPESTATUS[*]}\"");
      EXPECT_EQ(result.standardOutput, c.status);
      EXPECT_EQ(scratch.read("report"), c.report);
      if (c.bytesReachFirst) {
        EXPECT_EQ(scratch.read("first").substr(0, 1), std::string(program.highByte, 1));
      }
    }
  }
}

// The state field of /proc/PID/stat: S while the process waits in a call.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

std::string transformedRun(const Program& program, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += program.highByte;
  return text;
}

// Standard output is a pipe whose writing end the caller has set not to
// block, as an event loop does, and shares with the filter. The test reads
// nothing until the pipe is full and the program waits, so that its writes
// have met a full pipe; then it reads all. The caller's flags are as it set
// them, and every byte arrived.
TEST(SharedStreams, ANonBlockingStandardOutputKeepsItsFlags) {
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory scratch;
    constexpr std::size_t size = 1 << 20;
    scratch.write("BIG.DOC", std::string(size, '\x80'));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
    const int reader = ends[0];
    const int writer = ends[1];
    const int flags = fcntl(writer, F_GETFL) | O_NONBLOCK;
    ASSERT_EQ(fcntl(writer, F_SETFL, flags), 0);
    const std::string script = "cd \"$1\" && exec \"$0\" - < BIG.DOC";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(writer, STDOUT_FILENO);
      execl("/bin/bash", "bash", "-c", script.c_str(), program.path, scratch.path().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    int held = 0;
    while ((ioctl(reader, FIONREAD, &held) == 0 && held < capacity) || processState(child) != 'S') {
      pollfd wait{reader, 0, 0};
      poll(&wait, 1, 10);  // a pause between looks, not a measure
    }
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
    std::string received;
    int status = 0;
    bool ended = false;
    for (;;) {
      char buffer[65536];
      const ssize_t count = read(reader, buffer, sizeof buffer);
      if (count > 0) {
        received.append(buffer, static_cast<std::size_t>(count));
        continue;
      }
      if (ended) break;  // the pipe is empty and nothing more will come
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) {
        pollfd wait{reader, POLLIN, 0};
        poll(&wait, 1, 100);
      }
    }
    EXPECT_EQ(fcntl(writer, F_GETFL), flags);
    close(reader);
    close(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(received == transformedRun(program, size)) << received.size() << " bytes";
  }
}

// Standard input is a pipe whose reading end the caller has set not to
// block. The test writes half the input, waits until the program has read
// it all and waits for more, then writes the rest and ends it. The
// caller's flags are as it set them, and the whole input was converted.
TEST(SharedStreams, ANonBlockingStandardInputKeepsItsFlags) {
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory scratch;
    const std::string half(100000, '\x80');
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
    const int reader = ends[0];
    const int writer = ends[1];
    const int flags = fcntl(reader, F_GETFL) | O_NONBLOCK;
    ASSERT_EQ(fcntl(reader, F_SETFL, flags), 0);
    const std::string script = "cd \"$1\" && exec \"$0\" - > out 2> report";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(reader, STDIN_FILENO);
      execl("/bin/bash", "bash", "-c", script.c_str(), program.path, scratch.path().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto writeAll = [writer](const std::string& bytes) {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = write(writer, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
          done += static_cast<std::size_t>(count);
        } else {
          pollfd wait{writer, POLLOUT, 0};
          poll(&wait, 1, 100);
        }
      }
    };
    writeAll(half);
    int held = 0;
    char state = '?';
    while ((state = processState(child)) != 'Z' &&
           ((ioctl(writer, FIONREAD, &held) == 0 && held > 0) || state != 'S')) {
      pollfd wait{writer, 0, 0};
      poll(&wait, 1, 10);  // a pause between looks, not a measure
    }
    if (state != 'Z') writeAll(half);
    EXPECT_EQ(fcntl(reader, F_GETFL), flags);
    close(writer);
    close(reader);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(scratch.read("report"), "");
    EXPECT_TRUE(scratch.read("out") == transformedRun(program, 2 * half.size()))
        << scratch.read("out").size() << " bytes";
  }
}

// A filter between a writer that pauses and its reader passes on what it
// has as it goes, as cat does: the writer sends a line and waits, keeping
// the pipe open, until the reader has seen the line's conversion, then
// sends the next line and ends. Into a file and through a pipe; a filter
// that held its output until its input ended would wait here for ever.
TEST(SharedStreams, TheFilterPassesOnEachLineWhileItsWriterWaits) {
  const struct {
    const char* what;
    const char* into;
  } outputs[] = {{"into a file", "> out"}, {"through a pipe", "| cat > out"}};
  for (const Program& program : programs) {
    for (const auto& output : outputs) {
      SCOPED_TRACE(std::string(program.name) + ", " + output.what);
      ScratchDirectory scratch;
      scratch.write("seen", program.firstLine);
      const std::string script =
          "{ printf 'a\\200\\n'; until cmp -s out seen; do sleep 0.01; done; printf 'b\\n'; } | "
          "\"$P\" - " +
          std::string(output.into) + "; echo \"status ${PIPESTATUS[*]}\"";
      const pty::Result result = runBash(scratch, program, script, 20);
      EXPECT_EQ(result.standardOutput,
                "status 0 0" + std::string(output.into[0] == '|' ? " 0" : "") + "\n");
      EXPECT_EQ(scratch.read("out"), std::string(program.firstLine) + "b\n");
    }
  }
}

}  // namespace

}  // namespace qz
