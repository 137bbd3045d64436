// SIGTERM and SIGHUP in the middle of a file: the program gives the
// terminal back as it found it and dies of the signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "fault_test_files.h"
#include "pty_driver.h"
#include "run/convert_file.h"
#include "versionmaps/version_profiles.h"

namespace {

using faults::Scratch;

// A.QZ5 is a pipe that nobody reads: the run stays in the write of A's
// second buffer until the signal comes.
TEST(Interruption, FatalSignalMidFileRestoresTheTerminal) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    Scratch scratch;
    scratch.write("A.DOC", std::string(3 * inputChunkSize, 'a'));
    scratch.write("B.DOC", "b");
    ASSERT_EQ(mkfifo(scratch.at("A.QZ5").c_str(), 0600), 0);
    const int unread = open(scratch.at("A.QZ5").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(unread, 0);

    pty::Request request;
    request.executable = Q1TO5_PATH;
    request.arguments = {"*.DOC"};
    request.workingDirectory = scratch.path();
    request.trigger = pty::Trigger{"Converting A.DOC", "", signalNumber};
    request.killAfterSeconds = 30;
    const pty::Result result = pty::run(request);
    close(unread);

    EXPECT_EQ(result.setupError, "");
    ASSERT_TRUE(result.triggerFired);
    EXPECT_FALSE(result.killedAsHung);
    EXPECT_TRUE(result.signaled);
    EXPECT_EQ(result.termSignal, signalNumber);
    // The run had changed the mode, and put it back.
    EXPECT_FALSE(pty::sameMode(result.before, result.atTrigger));
    EXPECT_TRUE(pty::sameMode(result.before, result.after))
        << "terminal left as " << pty::describeMode(result.after);
    EXPECT_EQ(result.terminal,
              faults::bannerScreen(q1to5Profile) + faults::converting("A.DOC", "A.QZ5"));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_FALSE(scratch.exists("B.QZ5"));
  }
}

}  // namespace
