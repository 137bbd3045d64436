// The resize sweep of QZTOVP's prompt, shared by the emulators it runs on:
#include "support/screen_texts.h"
// for every entry length that can be typed, the window is resized through a
#include "support/screen_texts.h"
// cycle of widths, and after each resize the screen must show the label
#include "support/screen_texts.h"
// once, the entry wrapped at the new width below it, nothing under it, and
#include "support/screen_texts.h"
// the cursor behind the last character.
#include "support/screen_texts.h"
#pragma once
#include "support/screen_texts.h"

#include <gtest/gtest.h>
#include "support/screen_texts.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "support/screen_texts.h"

#include "support/screen_texts.h"
namespace qz {
#include "support/screen_texts.h"

#include "support/screen_texts.h"
namespace sweep {
#include "support/screen_texts.h"

#include "support/screen_texts.h"
inline const std::string label = screen::promptLabel;
#include "support/screen_texts.h"
constexpr int screenRows = 25;
#include "support/screen_texts.h"
constexpr int mostTyped = 126;  // the most bytes the prompt takes
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// A cycle of widths: the window starts at the first, is resized to each
#include "support/screen_texts.h"
// next one and back to the first.
#include "support/screen_texts.h"
struct Cycle {
#include "support/screen_texts.h"
  const char* name;
#include "support/screen_texts.h"
  std::vector<int> widths;
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"
inline const std::vector<Cycle> cycles = {
#include "support/screen_texts.h"
    {"80-40-80", {80, 40}},
#include "support/screen_texts.h"
    {"80-60-80", {80, 60}},
#include "support/screen_texts.h"
    {"80-50-80", {80, 50}},
#include "support/screen_texts.h"
    {"200-80-200", {200, 80}},
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// Where the prompt stands: the lines written before the program start.
#include "support/screen_texts.h"
struct Place {
#include "support/screen_texts.h"
  const char* name;
#include "support/screen_texts.h"
  int linesBefore;
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"
inline const std::vector<Place> places = {
#include "support/screen_texts.h"
    {"top", 0},  // right under the banner
#include "support/screen_texts.h"
    {"middle", 6},  // row 13 of 25
#include "support/screen_texts.h"
    {"last", 40},  // the screen's last row
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"

#include "support/screen_texts.h"
inline std::string linesBefore(int count) {
#include "support/screen_texts.h"
  std::string text;
#include "support/screen_texts.h"
  for (int n = 1; n <= count; ++n) text += "line " + std::to_string(n) + "\n";
#include "support/screen_texts.h"
  return text;
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// The entry of `length` characters: letters and digits in turn, so that a
#include "support/screen_texts.h"
// stale copy never matches the new one by chance.
#include "support/screen_texts.h"
inline std::string entryOf(int length) {
#include "support/screen_texts.h"
  const std::string cycle = "abcdefghijklmnopqrstuvwxyz0123456789";
#include "support/screen_texts.h"
  std::string entry;
#include "support/screen_texts.h"
  for (int n = 0; n < length; ++n) entry += cycle[static_cast<std::size_t>(n) % cycle.size()];
#include "support/screen_texts.h"
  return entry;
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
struct Cursor {
#include "support/screen_texts.h"
  int x = -1;  // from 0
#include "support/screen_texts.h"
  int y = -1;
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// What is wrong with `rows` (each without its trailing blanks) and the
#include "support/screen_texts.h"
// cursor, for the label and `entry` on a screen `width` wide; empty when
#include "support/screen_texts.h"
// nothing is. The cursor may also stand at the end of the row above, where
#include "support/screen_texts.h"
// the last character filled it.
#include "support/screen_texts.h"
inline std::string problemWith(const std::vector<std::string>& rows, Cursor cursor,
#include "support/screen_texts.h"
                               const std::string& entry, int width) {
#include "support/screen_texts.h"
  const std::string trimmedLabel = label.substr(0, label.size() - 1);
#include "support/screen_texts.h"
  std::vector<std::size_t> labels;
#include "support/screen_texts.h"
  for (std::size_t y = 0; y < rows.size(); ++y) {
#include "support/screen_texts.h"
    if (rows[y].find(trimmedLabel) != std::string::npos) labels.push_back(y);
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
  if (labels.size() != 1) return std::to_string(labels.size()) + " labels";
#include "support/screen_texts.h"
  const std::string line = label + entry;
#include "support/screen_texts.h"
  std::vector<std::string> expected;
#include "support/screen_texts.h"
  for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(width)) {
#include "support/screen_texts.h"
    std::string part = line.substr(at, static_cast<std::size_t>(width));
#include "support/screen_texts.h"
    while (!part.empty() && part.back() == ' ') part.pop_back();
#include "support/screen_texts.h"
    expected.push_back(part);
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
  const std::size_t first = labels.front();
#include "support/screen_texts.h"
  for (std::size_t y = first; y < rows.size(); ++y) {
#include "support/screen_texts.h"
    const std::size_t n = y - first;
#include "support/screen_texts.h"
    const std::string want = n < expected.size() ? expected[n] : "";
#include "support/screen_texts.h"
    if (rows[y] != want) return "row " + std::to_string(y) + " is '" + rows[y] + "'";
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
  if (first + expected.size() > rows.size()) return "the entry runs off the screen";
#include "support/screen_texts.h"
  const int cells = static_cast<int>(line.size());
#include "support/screen_texts.h"
  const Cursor behind{cells % width, static_cast<int>(first) + cells / width};
#include "support/screen_texts.h"
  // On the row above, in its last column or just past it, as tmux tells it.
#include "support/screen_texts.h"
  const bool onFilled = cells % width == 0 && cursor.y == behind.y - 1 &&
#include "support/screen_texts.h"
                        (cursor.x == width - 1 || cursor.x == width);
#include "support/screen_texts.h"
  if (!(cursor.x == behind.x && cursor.y == behind.y) && !onFilled) {
#include "support/screen_texts.h"
    return "cursor at " + std::to_string(cursor.x) + "," + std::to_string(cursor.y) +
#include "support/screen_texts.h"
           ", not behind the entry at " + std::to_string(behind.x) + "," + std::to_string(behind.y);
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
  return "";
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// Whether the resize from `from` to `to` columns leaves the cursor's column
#include "support/screen_texts.h"
// unable to tell a terminal that cuts from one that rewraps: both put it in
#include "support/screen_texts.h"
// the same column though the entry's rows differ. Those are the cases that
#include "support/screen_texts.h"
// the row, an earlier resize or the terminal's identity must decide.
#include "support/screen_texts.h"
inline bool columnCannotTell(int length, int from, int to) {
#include "support/screen_texts.h"
  const int cells = static_cast<int>(label.size()) + length;
#include "support/screen_texts.h"
  const int keptRow = cells / from;  // the entry's rows as they stood
#include "support/screen_texts.h"
  const int keptColumn = std::min(cells % from, to - 1);
#include "support/screen_texts.h"
  const int reflowedRow = cells / to;
#include "support/screen_texts.h"
  const int reflowedColumn = cells % to;
#include "support/screen_texts.h"
  return keptRow != reflowedRow && keptColumn == reflowedColumn;
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// One emulator's part of the sweep.
#include "support/screen_texts.h"
struct Emulator {
#include "support/screen_texts.h"
  // Starts the program at `columns` with `before` written first; why it
#include "support/screen_texts.h"
  // could not, or nothing.
#include "support/screen_texts.h"
  std::function<std::string(int columns, const std::string& before)> start;
#include "support/screen_texts.h"
  std::function<bool(int columns)> resize;
#include "support/screen_texts.h"
  std::function<void(const std::string& text)> type;
#include "support/screen_texts.h"
  // Waits until the screen shows the label and `entry` at `width` without a
#include "support/screen_texts.h"
  // problem, or gives up; returns the last problem seen, empty when none.
#include "support/screen_texts.h"
  std::function<std::string(const std::string& entry, int width)> settle;
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// One row of the sweep's table: the cases of one cycle at one place.
#include "support/screen_texts.h"
struct Tally {
#include "support/screen_texts.h"
  int cases = 0;
#include "support/screen_texts.h"
  int passed = 0;
#include "support/screen_texts.h"
  int columnCannotTell = 0;  // among the cases
#include "support/screen_texts.h"
  int startsRetried = 0;
#include "support/screen_texts.h"
  std::string firstFailure;
#include "support/screen_texts.h"
};
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// Runs the sweep for the entry lengths `lengths` over `chosenCycles` and
#include "support/screen_texts.h"
// `chosenPlaces`, each length in a program started afresh, so that no
#include "support/screen_texts.h"
// earlier resize has shown the prompt what the terminal does; one failure
#include "support/screen_texts.h"
// of a cycle at a place ends that row.
#include "support/screen_texts.h"
inline std::map<std::string, Tally> run(const Emulator& emulator, const std::vector<int>& lengths,
#include "support/screen_texts.h"
                                        const std::vector<Cycle>& chosenCycles,
#include "support/screen_texts.h"
                                        const std::vector<Place>& chosenPlaces) {
#include "support/screen_texts.h"
  std::map<std::string, Tally> table;
#include "support/screen_texts.h"
  for (const Cycle& cycle : chosenCycles) {
#include "support/screen_texts.h"
    for (const Place& place : chosenPlaces) {
#include "support/screen_texts.h"
      Tally& tally = table[std::string(cycle.name) + " " + place.name];
#include "support/screen_texts.h"
      const int home = cycle.widths.front();
#include "support/screen_texts.h"
      for (const int length : lengths) {
#include "support/screen_texts.h"
        // The start is not what the sweep tests: over some thousand starts
#include "support/screen_texts.h"
        // on a loaded machine, one that fails is tried once more, and
#include "support/screen_texts.h"
        // counted.
#include "support/screen_texts.h"
        const std::string typed = entryOf(length);
#include "support/screen_texts.h"
        std::string startProblem;
#include "support/screen_texts.h"
        for (int attempt = 0; attempt < 2; ++attempt) {
#include "support/screen_texts.h"
          if (attempt > 0) ++tally.startsRetried;
#include "support/screen_texts.h"
          startProblem = emulator.start(home, linesBefore(place.linesBefore));
#include "support/screen_texts.h"
          if (!startProblem.empty()) continue;
#include "support/screen_texts.h"
          emulator.type(typed);
#include "support/screen_texts.h"
          startProblem = emulator.settle(typed, home);
#include "support/screen_texts.h"
          if (startProblem.empty()) break;
#include "support/screen_texts.h"
        }
#include "support/screen_texts.h"
        if (!startProblem.empty()) {
#include "support/screen_texts.h"
          tally.firstFailure = "length " + std::to_string(length) + " typed: " + startProblem;
#include "support/screen_texts.h"
          break;
#include "support/screen_texts.h"
        }
#include "support/screen_texts.h"
        std::vector<int> steps(cycle.widths.begin() + 1, cycle.widths.end());
#include "support/screen_texts.h"
        steps.push_back(home);
#include "support/screen_texts.h"
        int from = home;
#include "support/screen_texts.h"
        for (const int to : steps) {
#include "support/screen_texts.h"
          ++tally.cases;
#include "support/screen_texts.h"
          if (columnCannotTell(length, from, to)) ++tally.columnCannotTell;
#include "support/screen_texts.h"
          std::string problem = emulator.resize(to) ? emulator.settle(typed, to) : "no resize";
#include "support/screen_texts.h"
          if (!problem.empty()) {
#include "support/screen_texts.h"
            tally.firstFailure = "length " + std::to_string(length) + ", " + std::to_string(from) +
#include "support/screen_texts.h"
                                 " to " + std::to_string(to) + ": " + problem;
#include "support/screen_texts.h"
            break;
#include "support/screen_texts.h"
          }
#include "support/screen_texts.h"
          ++tally.passed;
#include "support/screen_texts.h"
          from = to;
#include "support/screen_texts.h"
        }
#include "support/screen_texts.h"
        if (!tally.firstFailure.empty()) break;
#include "support/screen_texts.h"
      }
#include "support/screen_texts.h"
    }
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
  return table;
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
// Every row passed; the table is printed either way, for the record.
#include "support/screen_texts.h"
inline void expectAllPassed(const std::string& emulatorName,
#include "support/screen_texts.h"
                            const std::map<std::string, Tally>& table) {
#include "support/screen_texts.h"
  for (const auto& [row, tally] : table) {
#include "support/screen_texts.h"
    std::cout << emulatorName << " " << row << ": " << tally.passed << "/" << tally.cases
#include "support/screen_texts.h"
              << " passed, " << tally.columnCannotTell << " where the column cannot tell, "
#include "support/screen_texts.h"
              << tally.startsRetried << " starts retried"
#include "support/screen_texts.h"
              << (tally.firstFailure.empty() ? "" : "; " + tally.firstFailure) << "\n";
#include "support/screen_texts.h"
    EXPECT_EQ(tally.firstFailure, "") << emulatorName << " " << row;
#include "support/screen_texts.h"
  }
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
inline std::vector<int> lengthsUpTo(int most) {
#include "support/screen_texts.h"
  std::vector<int> lengths;
#include "support/screen_texts.h"
  for (int n = 0; n <= most; ++n) lengths.push_back(n);
#include "support/screen_texts.h"
  return lengths;
#include "support/screen_texts.h"
}
#include "support/screen_texts.h"

#include "support/screen_texts.h"
}  // namespace sweep
#include "support/screen_texts.h"

#include "support/screen_texts.h"
}  // namespace qz
#include "support/screen_texts.h"
