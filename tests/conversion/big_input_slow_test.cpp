// Inputs far larger than the programs' own buffers: a sparse document of
// more than 4 GiB, and a directory of 100,000 documents, each converted in
// one run of the real Q1TO5.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/fault_test_files.h"
#include "support/pty_driver.h"
#include "ventura/qztovp_profile.h"
#include "versionmaps/version_profiles.h"

namespace qz {

namespace {

using faults::Scratch;
using faults::transformed;
using screen::converting;
using screen::done;
constexpr std::uint64_t fourGiB = std::uint64_t{1} << 32;

void writeAt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Zeros for 4 GiB and 64 KiB, but for a few bytes: some at the start, some
// across the 4 GiB mark and, 5 bytes past it, the end-of-data byte. A count
// of 32 bits anywhere would lose the data past the mark or never stop.
struct SparseDocument {
  static constexpr std::uint64_t size = fourGiB + 65536;
  static constexpr std::uint64_t markAt = fourGiB - 3;
  const std::string start = "ab\x80";
  const std::string mark = "\x81\x82\x83\x84\x85\x86\x87\x88";  // 4 GiB - 3 to 4 GiB + 4
  static constexpr std::uint64_t endOfDataAt = fourGiB + 5;
  static constexpr std::uint64_t outputSize = endOfDataAt;

  explicit SparseDocument(const std::string& path) {
    std::ofstream(path, std::ios::binary) << start;
    faults::fs::resize_file(path, size);
    writeAt(path, markAt, mark);
    writeAt(path, endOfDataAt,
            "\x1A"
            "after the end");
  }
};

TEST(SlowBigInputs, SparseDocumentOverFourGiBIntoDevNull) {
  Scratch scratch;
  const SparseDocument input(scratch.at("BIG.DOC"));
  faults::fs::create_symlink("/dev/null", scratch.at("BIG.QZ5"));

  const pty::Result result = faults::runQ1to5(scratch, "BIG.DOC", 280);

  EXPECT_EQ(result.terminal, screen::q1to5Banner + converting("BIG.DOC", "BIG.QZ5") + done +
                                 screen::endLine("Q1TO5"));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// The same document with the output read back through a pipe: every byte
// up to the end-of-data byte 4 GiB + 5 in, converted, and nothing behind.
TEST(SlowBigInputs, SparseDocumentOverFourGiBConvertsPastTheMark) {
  Scratch scratch;
  const SparseDocument input(scratch.at("BIG.DOC"));
  ASSERT_EQ(mkfifo(scratch.at("BIG.QZ5").c_str(), 0600), 0);

  std::uint64_t received = 0;
  std::uint64_t strayBytes = 0;  // bytes other than zeros where zeros belong
  std::string start;
  std::string mark;
  bool opened = false;
  std::thread reader([&] {
    const int fd = open(scratch.at("BIG.QZ5").c_str(), O_RDONLY);
    opened = true;
    std::vector<char> buffer(1 << 20);
    const std::vector<char> zeros(buffer.size(), 0);
    // Takes out the bytes of [from, from + size) that fall into the range
    // of the document's own bytes that starts at `at`, zeroing them.
    auto takeOut = [&](std::uint64_t from, std::size_t size, std::uint64_t at, std::size_t length,
                       std::string& into) {
      for (std::uint64_t p = std::max(from, at); p < std::min(from + size, at + length); ++p) {
        const auto index = static_cast<std::size_t>(p - from);  // below `size`
        into += buffer[index];
        buffer[index] = 0;
      }
    };
    for (ssize_t count = 0; (count = read(fd, buffer.data(), buffer.size())) != 0;) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      const auto size = static_cast<std::size_t>(count);
      takeOut(received, size, 0, input.start.size(), start);
      takeOut(received, size, SparseDocument::markAt, input.mark.size(), mark);
      if (std::memcmp(buffer.data(), zeros.data(), size) != 0) {
        strayBytes +=
            size - static_cast<std::size_t>(std::count(buffer.begin(), buffer.begin() + count, 0));
      }
      received += size;
    }
    close(fd);
  });
  const pty::Result result = faults::runQ1to5(scratch, "BIG.DOC", 280);
  if (!opened) close(open(scratch.at("BIG.QZ5").c_str(), O_WRONLY | O_NONBLOCK));
  reader.join();

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(received, input.outputSize);
  EXPECT_EQ(start, transformed(q1to5Profile, input.start));
  EXPECT_EQ(mark, transformed(q1to5Profile, input.mark));
  EXPECT_EQ(strayBytes, 0u);
}

// An input one byte short of 2 GiB, all zeros but for its last 4 KiB of
// bytes that QZTOVP writes as five-byte codes: an output that passes 2 GiB,
// which a 32-bit build that opens files without large-file support fails
// with EFBIG (disk full, 101) at the 2 GiB mark.
TEST(SlowBigInputs, OutputPastTwoGiB) {
  constexpr std::uint64_t zeros = (std::uint64_t{1} << 31) - 1 - 4096;
  constexpr std::size_t codedBytes = 4096;
  Scratch scratch;
  scratch.write("WIDE.DOC", "");
  faults::fs::resize_file(scratch.at("WIDE.DOC"), zeros);
  writeAt(scratch.at("WIDE.DOC"), zeros, std::string(codedBytes, '\x80'));

  pty::Request request = runRequest(QZTOVP_PATH, {"WIDE.DOC"}, scratch.path());
  request.killAfterSeconds = 280;
  const pty::Result result = pty::run(request);

  EXPECT_FALSE(result.killedAsHung);
  EXPECT_EQ(result.terminal, screen::qztovpBanner + converting("WIDE.DOC", "WIDE.TXT") + done +
                                 screen::endLine("QZTOVP"));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string code = transformed(qztovpProfile, "\x80");
  ASSERT_EQ(code.size(), 5u);
  EXPECT_EQ(faults::fs::file_size(scratch.at("WIDE.TXT")), zeros + codedBytes * 5);
  std::ifstream output(scratch.at("WIDE.TXT"), std::ios::binary);
  output.seekg(static_cast<std::streamoff>(zeros - 1));
  std::string tail(1 + 2 * code.size(), '\0');
  output.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_EQ(tail, std::string(1, '\0') + code + code);
  output.seekg(-static_cast<std::streamoff>(code.size()), std::ios::end);
  output.read(tail.data(), static_cast<std::streamsize>(code.size()));
  EXPECT_EQ(tail.substr(0, code.size()), code);
}

// 100,000 documents found by one search and converted in one run, in the
// order of their names, each output complete.
TEST(SlowBigInputs, HundredThousandFilesInOneRun) {
  constexpr int count = 100000;
  Scratch inputs;
  Scratch outputs;
  std::string screen = screen::q1to5Banner;
  auto stem = [](int n) {
    char name[16];  // room for any int
    std::snprintf(name, sizeof name, "F%05d", n);
    return std::string(name);
  };
  auto contents = [](int n) { return std::to_string(n) + (n % 2 == 0 ? "\x80\xFF" : "\r\n"); };
  for (int n = 0; n < count; ++n) {
    const std::string path = inputs.at(stem(n) + ".DOC");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    const std::string bytes = contents(n);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    screen += converting(inputs.at(stem(n) + ".DOC"), stem(n) + ".QZ5") + done;
  }
  screen += screen::endLine("Q1TO5");

  const pty::Result result = faults::runQ1to5(outputs, inputs.at("*.DOC"), 280);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(result.terminal == screen)
      << "screen of " << result.terminal.size() << " bytes, expected " << screen.size();
  int wrong = 0;
  for (int n = 0; n < count; ++n) {
    if (outputs.read(stem(n) + ".QZ5") != transformed(q1to5Profile, contents(n))) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(outputs.names().size(), static_cast<std::size_t>(count));
}

}  // namespace

}  // namespace qz
