// The real QZTOVP's prompt in xterm, an emulator that cuts its lines on a
// resize where tmux rewraps them: the screen read back as xterm prints it,
// the cursor found by typing a character where it waits, how the program
// ends, the terminal mode it leaves and the file it converts.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/screen_texts.h"
#include "support/xterm_session.h"

namespace qz {

namespace {

const std::string label = screen::promptLabel;
// An empty line, the banner without its trailing blanks, an empty line.
std::vector<std::string> bannerRows() {
  std::vector<std::string> rows = {""};
  for (std::string line : screen::qztovpBannerLines) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.emplace_back("");
  return rows;
}
const std::vector<std::string> banner = bannerRows();

std::vector<std::string> screenOf(const std::vector<std::string>& rows) {
  std::vector<std::string> screen = banner;
  screen.insert(screen.end(), rows.begin(), rows.end());
  return screen;
}

std::string shown(const xterm::XtermSession& session) {
  std::string text = "\nthe screen:\n";
  for (const std::string& row : session.screen()) text += "|" + row + "|\n";
  return text;
}

class QztovpOnXterm : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = xterm::missingTools();
    if (!missing.empty())
      GTEST_SKIP() << "the xterm tests need Xvfb, xterm and xdotool; missing: " << missing;
    scratch.write("A.DOC", "a\x80");
  }

  xterm::Launch launch(int columns = 80, int rows = 25) const {
    xterm::Launch how;
    how.executable = QZTOVP_PATH;
    how.workingDirectory = scratch.path();
    how.columns = columns;
    how.rows = rows;
    return how;
  }

  // The cursor waits behind the last row of `rows`: a character typed shows
  // there, and Backspace takes it away again.
  static void expectCursorBehind(const xterm::XtermSession& session,
                                 const std::vector<std::string>& rows) {
    std::vector<std::string> probed = rows;
    probed.back() += "#";
    session.type("#");
    EXPECT_TRUE(session.waitForScreen(probed))
        << "the cursor is not behind the entry" << shown(session);
    session.press("BackSpace");
    EXPECT_TRUE(session.waitForScreen(rows)) << shown(session);
  }

  static void expectConverted(const xterm::XtermSession& session, const ScratchDirectory& scratch) {
    ASSERT_TRUE(session.waitForEnd()) << shown(session);
    EXPECT_EQ(session.exitStatus(), 0);
    EXPECT_NE(session.modeBefore(), "");
    EXPECT_EQ(session.modeAfter(), session.modeBefore());
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"A.DOC", "A.TXT"}));
    EXPECT_EQ(scratch.read("A.TXT"), "a<065>");
  }

  ScratchDirectory scratch;
};

const std::string done = screen::row(screen::converting("A.DOC", "A.TXT") + screen::done);
const std::string endLine = screen::endRun("QZTOVP");

// Typing, Backspace, Ctrl-A, Esc and the keys behind it at once, a refused
// name cleared on its spot, Ctrl-F bringing it back.
TEST_F(QztovpOnXterm, TheFieldAndItsEditingKeys) {
  const xterm::XtermSession session(launch());
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("NODIR/A.DOX");
  session.press("BackSpace");
  session.type("C");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "NODIR/A.DOC"}))) << shown(session);
  expectCursorBehind(session, screenOf({label + "NODIR/A.DOC"}));
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.press("ctrl+f");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "NODIR/A.DOC"}))) << shown(session);
  session.press("ctrl+a");
  session.type("HELLO");
  // xdotool sends these within a few milliseconds of each other.
  session.press("Escape");
  session.type("xyz");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "xyz"}))) << shown(session);
  expectCursorBehind(session, screenOf({label + "xyz"}));
  session.press("ctrl+a");
  session.type("A.DOC");
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "A.DOC", done, "", endLine})))
      << shown(session);
  expectConverted(session, scratch);
}

// An entry longer than the row wraps onto the next; Backspace goes back
// over the wrap, and a refused one is cleared on both rows.
TEST_F(QztovpOnXterm, ALongEntryWraps) {
  const xterm::XtermSession session(launch());
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  const std::string typed = "NODIR/" + std::string(94, 'k');  // 63 on the first row, 37 on the next
  session.type(typed);
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 63), typed.substr(63)})))
      << shown(session);
  for (int i = 0; i < 38; ++i) session.press("BackSpace");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 62)}))) << shown(session);
  expectCursorBehind(session, screenOf({label + typed.substr(0, 62)}));
  session.type("kk");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 63), "k"})))
      << shown(session);
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("A.DOC");
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "A.DOC", done, "", endLine})))
      << shown(session);
  expectConverted(session, scratch);
}

// Resized narrower, the entry wraps at the new width; wider again it is one
// row: each time the label and the entry show once, the cursor behind the
// last character, and Backspace and Ctrl-A reach neither the label nor the
// rows above it.
TEST_F(QztovpOnXterm, AResizeDrawsTheFieldAnew) {
  const xterm::XtermSession session(launch());
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // wraps at 40 columns only
  session.type(typed);
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed}))) << shown(session);

  ASSERT_TRUE(session.resize(40, 12));
  const std::vector<std::string> narrow = screenOf({label + typed.substr(0, 23), typed.substr(23)});
  ASSERT_TRUE(session.waitForScreen(narrow)) << shown(session);
  expectCursorBehind(session, narrow);
  for (int i = 0; i < 8; ++i) session.press("BackSpace");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 22)}))) << shown(session);
  session.type("xy");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 22) + "x", "y"})))
      << shown(session);

  ASSERT_TRUE(session.resize(80, 25));
  const std::vector<std::string> wide = screenOf({label + typed.substr(0, 22) + "xy"});
  ASSERT_TRUE(session.waitForScreen(wide)) << shown(session);
  expectCursorBehind(session, wide);
  for (int i = 0; i < 40; ++i) session.press("BackSpace");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("NODIR/" + typed);
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("A.DOC");
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "A.DOC", done, "", endLine})))
      << shown(session);
  expectConverted(session, scratch);
}

// Stopped at the prompt and continued with fg: the label and the entry as
// they stand are drawn again below the shell's lines, and the name used is
// the one shown.
TEST_F(QztovpOnXterm, StoppedAndContinuedAtThePrompt) {
  const xterm::XtermSession session(launch());
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("ABCD");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "ABCD"}))) << shown(session);
  ASSERT_TRUE(session.sendSignal(SIGTSTP));
  ASSERT_TRUE(session.waitUntilStopped());
  EXPECT_FALSE(session.readsKeys()) << "the terminal's mode is not put back while stopped";
  session.continueInForeground();
  const std::vector<std::string> again = screenOf({label + "ABCD", "$ fg", label + "ABCD"});
  ASSERT_TRUE(session.waitForScreen(again)) << shown(session);
  expectCursorBehind(session, again);
  for (int i = 0; i < 5; ++i) session.press("BackSpace");
  session.type("A.DOC");
  ASSERT_TRUE(session.waitForScreen(screenOf({label + "ABCD", "$ fg", label + "A.DOC"})))
      << shown(session);
  session.press("Return");
  ASSERT_TRUE(
      session.waitForScreen(screenOf({label + "ABCD", "$ fg", label + "A.DOC", done, "", endLine})))
      << shown(session);
  expectConverted(session, scratch);
}

// Resized while stopped at the prompt, narrower or wider: after fg the label
// and the entry are drawn for the new width.
TEST_F(QztovpOnXterm, ResizedWhileStopped) {
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // wraps at 40 columns only
  const std::string wrapped = label + typed.substr(0, 23);
  const struct {
    int columns;  // at the prompt, then while stopped
    int rows;
    int newColumns;
    int newRows;
    std::vector<std::string> atThePrompt;
    std::vector<std::string> stopped;  // as shown before fg, after the resize
    std::vector<std::string> drawn;    // drawn after fg
  } cases[] = {
      // xterm cuts the row that is wider than the new width.
      {80,
       25,
       40,
       12,
       {label + typed},
       {(label + typed).substr(0, 40)},
       {wrapped, typed.substr(23)}},
      {40, 12, 80, 25, {wrapped, typed.substr(23)}, {wrapped, typed.substr(23)}, {label + typed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " to " + std::to_string(c.newColumns));
    const xterm::XtermSession session(launch());
    ASSERT_EQ(session.setupError(), "");
    ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
    session.type(typed);
    ASSERT_TRUE(session.waitForScreen(screenOf({label + typed}))) << shown(session);
    ASSERT_TRUE(session.resize(c.columns, c.rows));
    ASSERT_TRUE(session.waitForScreen(screenOf(c.atThePrompt))) << shown(session);
    ASSERT_TRUE(session.sendSignal(SIGTSTP));
    ASSERT_TRUE(session.waitUntilStopped());
    ASSERT_TRUE(session.resize(c.newColumns, c.newRows));
    session.continueInForeground();
    std::vector<std::string> again = c.stopped;
    again.emplace_back("$ fg");
    again.insert(again.end(), c.drawn.begin(), c.drawn.end());
    ASSERT_TRUE(session.waitForScreen(screenOf(again))) << shown(session);
    expectCursorBehind(session, screenOf(again));
    for (int i = 0; i < 30; ++i) session.press("BackSpace");
    session.type("A.DOC");
    session.press("Return");
    ASSERT_TRUE(session.waitForEnd()) << shown(session);
    expectConverted(session, scratch);
  }
}

// Started with `&`, the prompt stops the job until fg brings it forward
// (the label not yet shown), then shows the label below the shell's line
// and takes the name.
TEST_F(QztovpOnXterm, StartedInTheBackgroundWaitsForFg) {
  xterm::Launch how = launch();
  how.inBackground = true;
  const xterm::XtermSession session(how);
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitUntilStopped()) << shown(session);
  EXPECT_FALSE(session.ended());
  session.continueInForeground();
  const std::vector<std::string> forward = screenOf({"", "$ fg", label.substr(0, 16)});
  ASSERT_TRUE(session.waitForScreen(forward)) << shown(session);
  session.type("A.DOC");
  session.press("Return");
  ASSERT_TRUE(session.waitForScreen(screenOf({"", "$ fg", label + "A.DOC", done, "", endLine})))
      << shown(session);
  expectConverted(session, scratch);
}

// On the last row, a refused entry of two rows scrolls the screen; it is
// cleared where it went up to, and the label shows there again.
TEST_F(QztovpOnXterm, ARefusedEntryAtTheBottom) {
  const xterm::XtermSession session(launch(80, 8));
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  const std::string typed = "NODIR/" + std::string(94, 'k');
  session.type(typed);
  ASSERT_TRUE(session.waitForScreen(screenOf({label + typed.substr(0, 63), typed.substr(63)})))
      << shown(session);
  session.press("Return");
  std::vector<std::string> scrolled(banner.begin() + 1, banner.end());
  scrolled.push_back(label.substr(0, 16));
  ASSERT_TRUE(session.waitForScreen(scrolled)) << shown(session);
  session.type("A.DOC");
  scrolled.back() = label + "A.DOC";
  ASSERT_TRUE(session.waitForScreen(scrolled)) << shown(session);
  session.press("Return");
  ASSERT_TRUE(session.waitForEnd()) << shown(session);
  std::vector<std::string> end = session.screen();
  while (!end.empty() && end.back().empty()) end.pop_back();
  ASSERT_GE(end.size(), 3u);
  EXPECT_EQ(end[end.size() - 3], done);
  EXPECT_EQ(end.back(), endLine);
  expectConverted(session, scratch);
}

// Ctrl-C at the prompt ends the program: "^C" behind the entry, status
// 255, the mode put back, nothing converted.
TEST_F(QztovpOnXterm, CtrlCEndsThePrompt) {
  const xterm::XtermSession session(launch());
  ASSERT_EQ(session.setupError(), "");
  ASSERT_TRUE(session.waitForScreen(screenOf({label.substr(0, 16)}))) << shown(session);
  session.type("AB");
  session.press("ctrl+c");
  ASSERT_TRUE(session.waitForEnd()) << shown(session);
  EXPECT_TRUE(session.waitForScreen(screenOf({label + "AB^C"}))) << shown(session);
  EXPECT_EQ(session.exitStatus(), 255);
  EXPECT_EQ(session.modeAfter(), session.modeBefore());
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"A.DOC"}));
}

}  // namespace

}  // namespace qz
