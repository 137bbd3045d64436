// The resize sweep (resize_sweep.h) on tmux, which rewraps its lines, and
// on xterm, which cuts them. A few lengths run with the fast tests; every
// length that can be typed runs with the slow ones.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/emulation.h"
#include "support/resize_sweep.h"
#include "support/scratch_directory.h"
#include "support/terminal_session.h"
#include "support/xterm_session.h"

namespace qz {

namespace {

// The lengths where the fast tests look: none, one row at every width,
// the row's end at 40, 50, 60 and 80 columns, where the column could not
// tell in the issue's cases, and the most.
const std::vector<int> fewLengths = {0, 1, 23, 24, 33, 43, 62, 63, 64, 66, 83, 100, 126};

sweep::Emulator onTmux(std::optional<tmux::TerminalSession>& session,
                       const ScratchDirectory& scratch) {
  sweep::Emulator emulator;
  emulator.start = [&session, &scratch](int columns, const std::string& before) {
    tmux::Launch launch;
    launch.executable = QZTOVP_PATH;
    launch.workingDirectory = scratch.path();
    launch.columns = columns;
    launch.rows = sweep::screenRows;
    launch.screenBefore = before;
    session.reset();
    session.emplace(launch);
    return session->setupError();
  };
  emulator.resize = [&session](int columns) { return session->resize(columns, sweep::screenRows); };
  emulator.type = [&session](const std::string& text) {
    if (!text.empty()) session->type(text);
  };
  emulator.settle = [&session](const std::string& entry, int width) {
    std::string problem;
    session->waitUntil([&] {
      const tmux::Snapshot now = session->look();
      std::vector<std::string> rows = now.rows;
      for (std::string& row : rows) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
      }
      problem = sweep::problemWith(rows, {now.cursor.x, now.cursor.y}, entry, width);
      return problem.empty() && session->readsKeys();
    });
    return problem;
  };
  return emulator;
}

// xterm, or rxvt-unicode through the same driver.
sweep::Emulator onXterm(std::unique_ptr<xterm::XtermSession>& session,
                        const ScratchDirectory& scratch,
                        xterm::Emulator kind = xterm::Emulator::xterm) {
  sweep::Emulator emulator;
  emulator.start = [&session, &scratch, kind](int columns, const std::string& before) {
    xterm::Launch launch;
    launch.emulator = kind;
    launch.executable = QZTOVP_PATH;
    launch.workingDirectory = scratch.path();
    launch.columns = columns;
    launch.rows = sweep::screenRows;
    launch.screenBefore = before;
    session.reset();
    session = std::make_unique<xterm::XtermSession>(launch);
    return session->setupError();
  };
  emulator.resize = [&session](int columns) { return session->resize(columns, sweep::screenRows); };
  emulator.type = [&session](const std::string& text) {
    if (!text.empty()) session->type(text);
  };
  emulator.settle = [&session](const std::string& entry, int width) {
    // Any problem but the cursor, which xterm's screen does not show.
    const auto problemOnScreen = [&](const std::string& shown) {
      std::string problem;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      do {
        std::vector<std::string> rows = session->screen();
        rows.resize(sweep::screenRows);
        problem = sweep::problemWith(rows, {-1, -1}, shown, width);
        if (problem.rfind("cursor at", 0) == 0) return std::string();
      } while (std::chrono::steady_clock::now() < deadline);
      return problem;
    };
    std::string problem = problemOnScreen(entry);
    if (!problem.empty()) return problem;
    // The cursor: a character typed shows where it stands, and Backspace
    // takes it away again; on a full line, which takes no more, Backspace
    // first.
    if (entry.size() == sweep::mostTyped) {
      session->press("BackSpace");
      problem = problemOnScreen(entry.substr(0, entry.size() - 1));
      session->type(entry.substr(entry.size() - 1));
    } else {
      session->type("#");
      problem = problemOnScreen(entry + "#");
      session->press("BackSpace");
    }
    if (!problem.empty()) return "the cursor is not behind the entry: " + problem;
    return problemOnScreen(entry);
  };
  return emulator;
}

bool tmuxMissing() { return !tmux::installed(); }

std::string xtermToolsMissing(xterm::Emulator kind = xterm::Emulator::xterm) {
  const std::string missing = xterm::missingTools(kind);
  return missing.empty() ? ""
                         : "these tests need Xvfb, the emulator and xdotool; missing: " + missing;
}

const sweep::Cycle& cycleNamed(const std::string& name) {
  for (const sweep::Cycle& cycle : sweep::cycles) {
    if (cycle.name == name) return cycle;
  }
  throw std::out_of_range(name);
}

const sweep::Place& placeNamed(const std::string& name) {
  for (const sweep::Place& place : sweep::places) {
    if (place.name == name) return place;
  }
  throw std::out_of_range(name);
}

class ResizeSweep : public ::testing::Test {
 protected:
  // The sweep starts the program thousands of times against a live
  // terminal, each start within a bound that the emulator's slow starts
  // overrun; what it tests does not change with the machine.
  void SetUp() override {
    if (underEmulator()) GTEST_SKIP() << "the emulator starts the program too slowly for the sweep";
  }
  ScratchDirectory scratch;
};

// Halving and doubling the width in the middle of the screen, and 200 to 80
// on the last row, at the few lengths.
TEST_F(ResizeSweep, OnTmuxAtAFewLengths) {
  if (tmuxMissing()) GTEST_SKIP() << "tmux is not installed";
  std::optional<tmux::TerminalSession> session;
  const sweep::Emulator tmux = onTmux(session, scratch);
  sweep::expectAllPassed(
      "tmux", sweep::run(tmux, fewLengths, {cycleNamed("80-40-80")}, {placeNamed("middle")}));
  sweep::expectAllPassed(
      "tmux", sweep::run(tmux, fewLengths, {cycleNamed("200-80-200")}, {placeNamed("last")}));
}

// Where the column cannot tell on a terminal that cuts: 63 and 64
// characters at 40 columns, 100 widened back to 80, in the middle and on
// the last row, where the echo has scrolled the screen; and the full line.
TEST_F(ResizeSweep, OnXtermAtAFewLengths) {
  if (!xtermToolsMissing().empty()) GTEST_SKIP() << xtermToolsMissing();
  std::unique_ptr<xterm::XtermSession> session;
  sweep::expectAllPassed(
      "xterm", sweep::run(onXterm(session, scratch), {63, 64, 100, 126}, {cycleNamed("80-40-80")},
                          {placeNamed("middle"), placeNamed("last")}));
}

// rxvt-unicode, a third emulator that cuts, where the column cannot tell.
TEST_F(ResizeSweep, OnRxvtUnicodeAtAFewLengths) {
  const xterm::Emulator urxvt = xterm::Emulator::rxvtUnicode;
  if (!xtermToolsMissing(urxvt).empty()) GTEST_SKIP() << xtermToolsMissing(urxvt);
  std::unique_ptr<xterm::XtermSession> session;
  sweep::expectAllPassed("rxvt-unicode",
                         sweep::run(onXterm(session, scratch, urxvt), {63, 100},
                                    {cycleNamed("80-40-80")}, {placeNamed("middle")}));
}

class SlowResizeSweep : public ResizeSweep {};

// Every cycle at every place, for every length that can be typed.
TEST_F(SlowResizeSweep, OnTmux) {
  if (tmuxMissing()) GTEST_SKIP() << "tmux is not installed";
  std::optional<tmux::TerminalSession> session;
  sweep::expectAllPassed("tmux",
                         sweep::run(onTmux(session, scratch), sweep::lengthsUpTo(sweep::mostTyped),
                                    sweep::cycles, sweep::places));
}

// xterm is slower to drive: every length for halving and doubling the
// width at every place, the few lengths for the other cycles.
TEST_F(SlowResizeSweep, OnXterm) {
  if (!xtermToolsMissing().empty()) GTEST_SKIP() << xtermToolsMissing();
  std::unique_ptr<xterm::XtermSession> session;
  const sweep::Emulator xterm = onXterm(session, scratch);
  sweep::expectAllPassed("xterm", sweep::run(xterm, sweep::lengthsUpTo(sweep::mostTyped),
                                             {cycleNamed("80-40-80")}, sweep::places));
  sweep::expectAllPassed("xterm", sweep::run(xterm, fewLengths,
                                             {cycleNamed("80-60-80"), cycleNamed("80-50-80"),
                                              cycleNamed("200-80-200")},
                                             sweep::places));
}

// A few rows of the sweep on rxvt-unicode.
TEST_F(SlowResizeSweep, OnRxvtUnicode) {
  const xterm::Emulator urxvt = xterm::Emulator::rxvtUnicode;
  if (!xtermToolsMissing(urxvt).empty()) GTEST_SKIP() << xtermToolsMissing(urxvt);
  std::unique_ptr<xterm::XtermSession> session;
  const sweep::Emulator emulator = onXterm(session, scratch, urxvt);
  sweep::expectAllPassed("rxvt-unicode", sweep::run(emulator, fewLengths, {cycleNamed("80-40-80")},
                                                    {placeNamed("middle"), placeNamed("last")}));
  sweep::expectAllPassed(
      "rxvt-unicode",
      sweep::run(emulator, fewLengths, {cycleNamed("200-80-200")}, {placeNamed("top")}));
}

}  // namespace

}  // namespace qz
