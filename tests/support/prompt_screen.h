// What the tests of QZTOVP's prompt on a terminal emulator (tmux) share:
// the screen the prompt shows, ways to wait for it, and the fixture that
// starts the program in a session.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_directory.h"
#include "support/terminal_session.h"
#include "support/test_support.h"

namespace qz {

namespace promptscreen {

inline const std::string promptText = screen::promptLabel;
inline constexpr int promptRow = 6;     // row 7 of the screen
inline constexpr int fieldColumn = 17;  // column 18
inline constexpr int lastRow = 24;
inline constexpr std::size_t fieldEnd = 79;  // the field is cleared up to column 79, never 80
inline constexpr std::size_t screenWidth = 80;
inline constexpr std::size_t lineCapacity = 126;  // bytes that can be typed

// `lines` with an empty row before and after them.
inline std::vector<std::string> withEmptyRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows = {""};
  rows.insert(rows.end(), lines.begin(), lines.end());
  rows.emplace_back("");
  return rows;
}
// Rows 1 to 6: an empty line, the banner with its trailing blanks, an empty line.
inline const std::vector<std::string> bannerRows = withEmptyRows(screen::qztovpBannerLines);
inline const std::string endLine = screen::endRun("QZTOVP");

// Screen cells that `text` takes: one per UTF-8 character.
inline std::size_t cells(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A row that holds the cleared field: `text` over blanks up to column 79.
inline std::string fieldRow(const std::string& text) {
  return text + std::string(fieldEnd - std::min(fieldEnd, cells(text)), ' ');
}

inline std::string promptWith(const std::string& typed) { return fieldRow(promptText + typed); }

// The progress line as the screen shows it, done.
inline std::string converting(const std::string& input, const std::string& output) {
  return screen::row(screen::converting(input, output) + screen::done);
}

// Where the run puts the output of `path`: its bare name up to the first dot,
// with ".TXT", in the current directory.
inline std::string outputOf(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.find('.')) + ".TXT";
}

// The banner, then `rows`, then empty rows down to the bottom.
inline std::vector<std::string> screenOf(const std::vector<std::string>& rows) {
  std::vector<std::string> screen = bannerRows;
  screen.insert(screen.end(), rows.begin(), rows.end());
  screen.resize(lastRow + 1);
  return screen;
}

inline std::string row(const tmux::Snapshot& snapshot, int y) {
  const auto index = static_cast<std::size_t>(y);
  return index < snapshot.rows.size() ? snapshot.rows[index] : "<no row " + std::to_string(y) + ">";
}

// The screen as a failure message shows it, each row between bars.
inline std::string shown(const tmux::Snapshot& snapshot) {
  std::string text = "cursor " + std::to_string(snapshot.cursor.x) + "," +
                     std::to_string(snapshot.cursor.y) + "\n";
  for (const std::string& line : snapshot.rows) text += "|" + line + "|\n";
  return text;
}

using Scratch = ScratchDirectory;

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

inline std::vector<std::string> trimmedRows(const std::vector<std::string>& rows) {
  std::vector<std::string> trimmedOnes;
  trimmedOnes.reserve(rows.size());
  for (const std::string& line : rows) trimmedOnes.push_back(trimmed(line));
  return trimmedOnes;
}

inline std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

inline tmux::Launch launchIn(const Scratch& scratch, std::vector<std::string> arguments = {}) {
  tmux::Launch launch;
  launch.executable = QZTOVP_PATH;
  launch.arguments = std::move(arguments);
  launch.workingDirectory = scratch.path();
  return launch;
}

// Waits until the prompt reads keys with row `y` reading `text` and the
// cursor at (x, y).
inline bool waitForField(const tmux::TerminalSession& session, const std::string& text,
                         tmux::Cursor cursor) {
  return session.waitUntil([&] {
    const tmux::Snapshot now = session.look();
    return now.cursor == cursor && row(now, cursor.y) == text && session.readsKeys();
  });
}

// The prompt on row 7 showing `typed`, the cursor right behind it.
inline bool waitForTyped(const tmux::TerminalSession& session, const std::string& typed) {
  return waitForField(session, promptWith(typed),
                      {fieldColumn + static_cast<int>(cells(typed)), promptRow});
}

inline void expectTerminalRestored(const tmux::TerminalSession& session) {
  EXPECT_NE(session.modeBefore(), "");
  EXPECT_EQ(session.modeAfter(), session.modeBefore());
}

// QZTOVP in tmux, skipped where tmux is missing. The session a test works
// with is the one it started last; starting another ends the one before.
class QztovpOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux::installed()) GTEST_SKIP() << "tmux is not installed";
  }

  ::testing::AssertionResult starts(const tmux::Launch& launch) {
    session_.reset();
    session_.emplace(launch);
    if (!session_->setupError().empty()) {
      return ::testing::AssertionFailure() << session_->setupError();
    }
    return ::testing::AssertionSuccess();
  }

  // Started, and waiting at the prompt under the banner with an empty field.
  ::testing::AssertionResult startsAtThePrompt(const tmux::Launch& launch) {
    ::testing::AssertionResult started = starts(launch);
    if (!started) return started;
    if (!waitForTyped(*session_, ""))
      return ::testing::AssertionFailure() << shown(session_->look());
    return ::testing::AssertionSuccess();
  }

  const tmux::TerminalSession& terminal() const { return *session_; }

 private:
  std::optional<tmux::TerminalSession> session_;
};

}  // namespace promptscreen

}  // namespace qz
