// The resize sweep of QZTOVP's prompt, shared by the emulators it runs on:
// for every entry length that can be typed, the window is resized through a
// cycle of widths, and after each resize the screen must show the label
// once, the entry wrapped at the new width below it, nothing under it, and
// the cursor behind the last character.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/screen_texts.h"

namespace qz {

namespace sweep {

inline const std::string label = screen::promptLabel;
constexpr int screenRows = 25;
constexpr int mostTyped = 126;  // the most bytes the prompt takes

// A cycle of widths: the window starts at the first, is resized to each
// next one and back to the first.
struct Cycle {
  const char* name;
  std::vector<int> widths;
};
inline const std::vector<Cycle> cycles = {
    {"80-40-80", {80, 40}},
    {"80-60-80", {80, 60}},
    {"80-50-80", {80, 50}},
    {"200-80-200", {200, 80}},
};

// Where the prompt stands: the lines written before the program start.
struct Place {
  const char* name;
  int linesBefore;
};
inline const std::vector<Place> places = {
    {"top", 0},     // right under the banner
    {"middle", 6},  // row 13 of 25
    {"last", 40},   // the screen's last row
};

inline std::string linesBefore(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

// The entry of `length` characters: letters and digits in turn, so that a
// stale copy never matches the new one by chance.
inline std::string entryOf(int length) {
  const std::string cycle = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string entry;
  for (int n = 0; n < length; ++n) entry += cycle[static_cast<std::size_t>(n) % cycle.size()];
  return entry;
}

struct Cursor {
  int x = -1;  // from 0
  int y = -1;
};

// What is wrong with `rows` (each without its trailing blanks) and the
// cursor, for the label and `entry` on a screen `width` wide; empty when
// nothing is. The cursor may also stand at the end of the row above, where
// the last character filled it.
inline std::string problemWith(const std::vector<std::string>& rows, Cursor cursor,
                               const std::string& entry, int width) {
  const std::string trimmedLabel = label.substr(0, label.size() - 1);
  std::vector<std::size_t> labels;
  for (std::size_t y = 0; y < rows.size(); ++y) {
    if (rows[y].find(trimmedLabel) != std::string::npos) labels.push_back(y);
  }
  if (labels.size() != 1) return std::to_string(labels.size()) + " labels";
  const std::string line = label + entry;
  std::vector<std::string> expected;
  for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(width)) {
    std::string part = line.substr(at, static_cast<std::size_t>(width));
    while (!part.empty() && part.back() == ' ') part.pop_back();
    expected.push_back(part);
  }
  const std::size_t first = labels.front();
  for (std::size_t y = first; y < rows.size(); ++y) {
    const std::size_t n = y - first;
    const std::string want = n < expected.size() ? expected[n] : "";
    if (rows[y] != want) return "row " + std::to_string(y) + " is '" + rows[y] + "'";
  }
  if (first + expected.size() > rows.size()) return "the entry runs off the screen";
  const int cells = static_cast<int>(line.size());
  const Cursor behind{cells % width, static_cast<int>(first) + cells / width};
  // On the row above, in its last column or just past it, as tmux tells it.
  const bool onFilled = cells % width == 0 && cursor.y == behind.y - 1 &&
                        (cursor.x == width - 1 || cursor.x == width);
  if (!(cursor.x == behind.x && cursor.y == behind.y) && !onFilled) {
    return "cursor at " + std::to_string(cursor.x) + "," + std::to_string(cursor.y) +
           ", not behind the entry at " + std::to_string(behind.x) + "," + std::to_string(behind.y);
  }
  return "";
}

// Whether the resize from `from` to `to` columns leaves the cursor's column
// unable to tell a terminal that cuts from one that rewraps: both put it in
// the same column though the entry's rows differ. Those are the cases that
// the row, an earlier resize or the terminal's identity must decide.
inline bool columnCannotTell(int length, int from, int to) {
  const int cells = static_cast<int>(label.size()) + length;
  const int keptRow = cells / from;  // the entry's rows as they stood
  const int keptColumn = std::min(cells % from, to - 1);
  const int reflowedRow = cells / to;
  const int reflowedColumn = cells % to;
  return keptRow != reflowedRow && keptColumn == reflowedColumn;
}

// One emulator's part of the sweep.
struct Emulator {
  // Starts the program at `columns` with `before` written first; why it
  // could not, or nothing.
  std::function<std::string(int columns, const std::string& before)> start;
  std::function<bool(int columns)> resize;
  std::function<void(const std::string& text)> type;
  // Waits until the screen shows the label and `entry` at `width` without a
  // problem, or gives up; returns the last problem seen, empty when none.
  std::function<std::string(const std::string& entry, int width)> settle;
};

// One row of the sweep's table: the cases of one cycle at one place.
struct Tally {
  int cases = 0;
  int passed = 0;
  int columnCannotTell = 0;  // among the cases
  int startsRetried = 0;
  std::string firstFailure;
};

// Starts the program at `home` columns with the place's lines before it,
// types `typed` and waits until the screen shows it; why it could not, or
// nothing. The start is not what the sweep tests: over some thousand starts
// on a loaded machine, one that fails is tried once more, and counted.
inline std::string startTyped(const Emulator& emulator, int home, const Place& place,
                              const std::string& typed, Tally& tally) {
  std::string startProblem;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) ++tally.startsRetried;
    startProblem = emulator.start(home, linesBefore(place.linesBefore));
    if (!startProblem.empty()) continue;
    emulator.type(typed);
    startProblem = emulator.settle(typed, home);
    if (startProblem.empty()) break;
  }
  return startProblem;
}

// Resizes from the cycle's first width to each next one and back, checking
// the screen after each resize; the first failure is recorded and ends the
// cycle.
inline void resizeThrough(const Emulator& emulator, const Cycle& cycle, int length,
                          const std::string& typed, Tally& tally) {
  const int home = cycle.widths.front();
  std::vector<int> steps(cycle.widths.begin() + 1, cycle.widths.end());
  steps.push_back(home);
  int from = home;
  for (const int to : steps) {
    ++tally.cases;
    if (columnCannotTell(length, from, to)) ++tally.columnCannotTell;
    const std::string problem = emulator.resize(to) ? emulator.settle(typed, to) : "no resize";
    if (!problem.empty()) {
      tally.firstFailure = "length " + std::to_string(length) + ", " + std::to_string(from) +
                           " to " + std::to_string(to) + ": " + problem;
      return;
    }
    ++tally.passed;
    from = to;
  }
}

// One row of the table: each length in a program started afresh, until one
// fails.
inline void runRow(const Emulator& emulator, const std::vector<int>& lengths, const Cycle& cycle,
                   const Place& place, Tally& tally) {
  for (const int length : lengths) {
    const std::string typed = entryOf(length);
    const std::string startProblem =
        startTyped(emulator, cycle.widths.front(), place, typed, tally);
    if (!startProblem.empty()) {
      tally.firstFailure = "length " + std::to_string(length) + " typed: " + startProblem;
      return;
    }
    resizeThrough(emulator, cycle, length, typed, tally);
    if (!tally.firstFailure.empty()) return;
  }
}

// Runs the sweep for the entry lengths `lengths` over `chosenCycles` and
// `chosenPlaces`, each length in a program started afresh, so that no
// earlier resize has shown the prompt what the terminal does; one failure
// of a cycle at a place ends that row.
inline std::map<std::string, Tally> run(const Emulator& emulator, const std::vector<int>& lengths,
                                        const std::vector<Cycle>& chosenCycles,
                                        const std::vector<Place>& chosenPlaces) {
  std::map<std::string, Tally> table;
  for (const Cycle& cycle : chosenCycles) {
    for (const Place& place : chosenPlaces) {
      runRow(emulator, lengths, cycle, place, table[std::string(cycle.name) + " " + place.name]);
    }
  }
  return table;
}

// Every row passed; the table is printed either way, for the record.
inline void expectAllPassed(const std::string& emulatorName,
                            const std::map<std::string, Tally>& table) {
  for (const auto& [row, tally] : table) {
    std::cout << emulatorName << " " << row << ": " << tally.passed << "/" << tally.cases
              << " passed, " << tally.columnCannotTell << " where the column cannot tell, "
              << tally.startsRetried << " starts retried"
              << (tally.firstFailure.empty() ? "" : "; " + tally.firstFailure) << "\n";
    EXPECT_EQ(tally.firstFailure, "") << emulatorName << " " << row;
  }
}

inline std::vector<int> lengthsUpTo(int most) {
  std::vector<int> lengths;
  for (int n = 0; n <= most; ++n) lengths.push_back(n);
  return lengths;
}

}  // namespace sweep

}  // namespace qz
