// Faults that the kernel itself raises under the real Q1TO5: a device that
// is always full, and an input that is deleted after the search found it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "fault_test_files.h"
#include "pty_driver.h"
#include "run/convert_file.h"
#include "versionmaps/version_profiles.h"

namespace {

using faults::bannerScreen;
using faults::converting;
using faults::Scratch;
using faults::transformed;

const std::string done = "Done.\r\n";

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
    const char* report;
  };
  const FullCase cases[] = {
      {"short document", 10, "Runtime error 101 at 0001:0060.\r\n"},
      {"document of three buffers", 3 * inputChunkSize, "Runtime error 101 at 0001:0040.\r\n"},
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

    EXPECT_EQ(result.terminal, bannerScreen(q1to5Profile) + converting("A.DOC", "A.QZ5") + done +
                                   converting("B.DOC", "B.QZ5"));
    EXPECT_EQ(result.standardOutput, c.report);
    EXPECT_EQ(result.exitStatus, 101);
    EXPECT_EQ(scratch.read("A.QZ5"), "aA");
    EXPECT_FALSE(scratch.exists("C.QZ5"));
    EXPECT_TRUE(faults::fs::is_symlink(scratch.at("B.QZ5")));
  }
}

// The search takes its list of names first; B.DOC is deleted while A.DOC
// is being converted. A.QZ5 is a link to a pipe that this test reads: A's
// output is larger than the pipe holds, so the run cannot finish A, and
// come to open B, before the test has deleted B and read A's output.
TEST(RealFaults, InputVanishesBetweenSearchAndOpen) {
  Scratch scratch;
  const std::string documentA = document(4 * inputChunkSize);
  scratch.write("A.DOC", documentA);
  scratch.write("B.DOC", "b");
  scratch.write("C.DOC", "c");
  const std::string pipePath = scratch.at("pipe");
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0) << std::strerror(errno);
  faults::fs::create_symlink("pipe", scratch.at("A.QZ5"));

  std::atomic<bool> opened{false};
  bool deleted = false;
  std::string received;
  std::thread reader([&] {
    const int fd = open(pipePath.c_str(), O_RDONLY);  // waits for the run to create A.QZ5
    opened = true;
    deleted = unlink(scratch.at("B.DOC").c_str()) == 0;
    char buffer[65536];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) != 0;) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      received.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
  });
  const pty::Result result = faults::runQ1to5(scratch, "*.DOC", 30);
  if (!opened) close(open(pipePath.c_str(), O_WRONLY | O_NONBLOCK));  // release the reader
  reader.join();

  EXPECT_TRUE(deleted);
  EXPECT_EQ(result.terminal, bannerScreen(q1to5Profile) + converting("A.DOC", "A.QZ5") + done +
                                 converting("B.DOC", "B.QZ5"));
  EXPECT_EQ(result.standardOutput, "Runtime error 002 at 0001:0010.\r\n");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(received == transformed(q1to5Profile, documentA))
      << "A's output: " << received.size() << " bytes";
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"A.DOC", "A.QZ5", "C.DOC", "pipe"}));
}

}  // namespace
