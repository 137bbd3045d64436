// Faults that the kernel itself raises under the real Q1TO5: a device that
// is always full, and an input that is deleted after the search found it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "run/convert_file.h"
#include "support/fault_test_files.h"
#include "support/pty_driver.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::converting;
using faults::done;
using faults::Scratch;
using faults::transformed;
using screen::q1to5Banner;

std::string document(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0x80 + i % 100);
  return bytes;
}

// /dev/full takes no byte: the write of the first whole buffer fails, or,
// for a short document, the final write at the close.
TEST(RealFaults, OutputLinkedToDevFull) {
  struct FullCase {
    const char* what;
    std::size_t size;
    std::string report;
  };
  const FullCase cases[] = {
      {"short document", 10, screen::runtimeError("101", "0001:0060")},
      {"document of three buffers", 3 * inputChunkSize, screen::runtimeError("101", "0001:0040")},
  };
  struct stat status {};
  if (stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode)) {
    GTEST_SKIP() << "no /dev/full here";
  }
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write("B.DOC", document(c.size));
    scratch.write("C.DOC", "c");
    faults::fs::create_symlink("/dev/full", scratch.at("B.QZ5"));

    const pty::Result result = faults::runQ1to5(scratch, "*.DOC", 30);

    EXPECT_EQ(result.terminal,
              q1to5Banner + converting("A.DOC", "A.QZ5") + done + converting("B.DOC", "B.QZ5"));
    EXPECT_EQ(result.standardOutput, c.report);
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(scratch.read("A.QZ5"), "aA");
    EXPECT_FALSE(scratch.exists("C.QZ5"));
    EXPECT_TRUE(faults::fs::is_symlink(scratch.at("B.QZ5")));
  }
}

// The search takes its list of names first; B.DOC, or the directory that
// holds it, is deleted while A.DOC is being converted. A.QZ5 is a link to a
// pipe that this test reads: A's output is larger than the pipe holds, so
// the run cannot finish A, and come to open B, before the test has deleted
// B and read A's output. A file gone from its directory is a file not
// found, a directory gone a path not found.
TEST(RealFaults, InputVanishesBetweenSearchAndOpen) {
  const struct {
    const char* what;
    const char* directory;  // of the inputs, "" for the current one
    bool directoryGoes;
    std::string report;
    int status;
  } cases[] = {
      {"the file", "", false, screen::runtimeError("002", "0001:0010"), 2},
      {"its directory", "sub/", true, screen::runtimeError("003", "0001:0010"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string directory = c.directory;
    const std::string documentA = document(4 * inputChunkSize);
    scratch.write(directory + "A.DOC", documentA);
    scratch.write(directory + "B.DOC", "b");
    scratch.write(directory + "C.DOC", "c");
    const std::string pipePath = scratch.at("pipe");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0) << std::strerror(errno);
    faults::fs::create_symlink("pipe", scratch.at("A.QZ5"));

    std::atomic<bool> opened{false};
    bool deleted = false;
    std::string received;
    // The reader is there before the run, whose create never waits for one;
    // bytes in the pipe tell that the run has made A.QZ5 and is converting.
    const int fd = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::thread reader([&] {
      pollfd waiting{fd, POLLIN, 0};
      while (poll(&waiting, 1, -1) < 0 && errno == EINTR) {
      }
      opened = true;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::error_code failed;
      if (c.directoryGoes) {
        deleted = faults::fs::remove_all(scratch.at(c.directory), failed) == 4;
      } else {
        deleted = unlink(scratch.at("B.DOC").c_str()) == 0;
      }
      char buffer[65536];
      for (ssize_t count = 0; (count = read(fd, buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
      }
      close(fd);
    });
    const pty::Result result = faults::runQ1to5(scratch, directory + "*.DOC", 30);
    if (!opened) close(open(pipePath.c_str(), O_WRONLY | O_NONBLOCK));  // release the reader
    reader.join();

    EXPECT_TRUE(deleted);
    EXPECT_EQ(result.terminal, q1to5Banner + converting(directory + "A.DOC", "A.QZ5") + done +
                                   converting(directory + "B.DOC", "B.QZ5"));
    EXPECT_EQ(result.standardOutput, c.report);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_TRUE(received == transformed(q1to5Profile, documentA))
        << "A's output: " << received.size() << " bytes";
    EXPECT_EQ(scratch.names(), c.directoryGoes
                                   ? (std::vector<std::string>{"A.QZ5", "pipe"})
                                   : (std::vector<std::string>{"A.DOC", "A.QZ5", "C.DOC", "pipe"}));
  }
}

// An output name that is a pipe nobody reads: the create does not wait for
// a reader, it fails at once (ENXIO, drive not ready).
TEST(RealFaults, OutputPipeWithoutReaderFailsAtOnce) {
  Scratch scratch;
  scratch.write("F1.DOC", "d\x80");
  ASSERT_EQ(mkfifo(scratch.at("F1.QZ5").c_str(), 0600), 0) << std::strerror(errno);

  const pty::Result result = faults::runQ1to5(scratch, "F1.DOC", 10);

  EXPECT_EQ(result.terminal, q1to5Banner + converting("F1.DOC", "F1.QZ5"));
  EXPECT_EQ(result.standardOutput, screen::runtimeError("152", "0001:0020"));
  EXPECT_EQ(result.exitStatus, 152);
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"F1.DOC", "F1.QZ5"}));
}

// A file-size limit set by the shell (10 KiB; dash counts in blocks of 512
// bytes, bash in KiB): the write past it is a disk write error, reported as
// such, with the terminal as it was; the output holds what the limit let in.
TEST(RealFaults, FileSizeLimitOfTheShellIsADiskWriteError) {
  const struct {
    const char* shell;
    const char* limit;
  } cases[] = {{"/bin/bash", "ulimit -f 10"}, {"/bin/dash", "ulimit -f 20"}};
  constexpr std::size_t limit = 10240;
  const std::string documentB = document(3 * inputChunkSize);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    Scratch scratch;
    scratch.write("A.DOC", "a\x80");
    scratch.write("B.DOC", documentB);
    pty::Request request = runRequest(
        c.shell,
        {"-c", std::string(c.limit) + "; \"$0\" '*.DOC'; echo \"status $?\" >&2", Q1TO5_PATH},
        scratch.path());
    request.killAfterSeconds = 30;
    const pty::Result result = pty::run(request);

    expectModeKept(result);
    EXPECT_EQ(result.terminal, q1to5Banner + converting("A.DOC", "A.QZ5") + done +
                                   converting("B.DOC", "B.QZ5") + "status 101\r\n");
    EXPECT_EQ(result.standardOutput, screen::runtimeError("101", "0001:0040"));
    EXPECT_EQ(scratch.read("A.QZ5"), "aA");
    EXPECT_TRUE(scratch.read("B.QZ5") == transformed(q1to5Profile, documentB.substr(0, limit)));
    EXPECT_FALSE(scratch.exists("C.QZ5"));
  }
}

}  // namespace

}  // namespace qz
