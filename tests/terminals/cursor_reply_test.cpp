#include "prompt/cursor_reply.h"

#include <gtest/gtest.h>

namespace qz {

namespace {

using Outcome = CursorReplyScan::Outcome;

TEST(CursorReply, FoundAmongTypedKeys) {
  const struct {
    const char* bytes;
    Outcome outcome;
    int row;
    int column;
    const char* keys;
  } cases[] = {
      {"\x1B[7;18R", Outcome::reply, 7, 18, ""},
      {"ab\x1B[7;18Rcd", Outcome::reply, 7, 18, "abcd"},            // typed before and after
      {"\x1B[D\x1B[25;1R", Outcome::reply, 25, 1, "\x1B[D"},        // an arrow key first
      {"\x1B[1;2A\x1B[3;80R", Outcome::reply, 3, 80, "\x1B[1;2A"},  // a shifted arrow
      {"\x1B\x1B[3;4R", Outcome::reply, 3, 4, "\x1B"},              // a lone Esc first
      {"x\x1B", Outcome::partial, 0, 0, "x"},
      {"x\x1B[12;", Outcome::partial, 0, 0, "x"},
      {"\x1B[12;40", Outcome::partial, 0, 0, ""},
      {"abc", Outcome::none, 0, 0, "abc"},
      {"\x1BOP", Outcome::none, 0, 0, "\x1BOP"},                // a function key
      {"\x1B[;5R", Outcome::none, 0, 0, "\x1B[;5R"},            // a number missing
      {"\x1B[12345;1R", Outcome::none, 0, 0, "\x1B[12345;1R"},  // too long to be a row
      {"\x1B[3;4;5R", Outcome::none, 0, 0, "\x1B[3;4;5R"},
  };
  for (const auto& c : cases) {
    const CursorReplyScan scan = scanCursorReply(c.bytes);
    EXPECT_EQ(scan.outcome, c.outcome) << c.bytes + 1;
    EXPECT_EQ(scan.row, c.row) << c.bytes + 1;
    EXPECT_EQ(scan.column, c.column) << c.bytes + 1;
    EXPECT_EQ(scan.keys, c.keys) << c.bytes + 1;
  }
}

}  // namespace

}  // namespace qz
