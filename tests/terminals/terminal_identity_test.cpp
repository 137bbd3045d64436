#include "prompt/terminal_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {

namespace {

// The answers as the emulators installed here give them, among typed keys.
TEST(TerminalIdentity, AnswersTakenOutOfTheKeys) {
  const struct {
    std::string bytes;
    int deviceType;
    std::string name;
    std::string keys;
    ResizeKind kind;
  } cases[] = {
      {"\x1B[>84;0;0c\x1BP>|tmux 3.3a\x1B\\", 84, "tmux 3.3a", "", ResizeKind::rewraps},
      {"\x1B[>83;40900;0c", 83, "", "", ResizeKind::rewraps},  // screen
      {"\x1B[>41;379;0c\x1BP>|XTerm(379)\x1B\\", 41, "XTerm(379)", "", ResizeKind::cuts},
      {"\x1B[>85;95;0c", 85, "", "", ResizeKind::cuts},       // rxvt-unicode
      {"\x1B[>24;279;0c", 24, "", "", ResizeKind::cuts},      // mlterm
      {"\x1B[>65;7600;1c", 65, "", "", ResizeKind::rewraps},  // VTE
      {"\x1B[>1;4000;29c\x1BP>|kitty(0.26.5)\x1B\\", 1, "kitty(0.26.5)", "", ResizeKind::rewraps},
      // The name decides before the number: xterm set to answer as a VT220.
      {"\x1B[>1;379;0c\x1BP>|XTerm(379)\x1B\\", 1, "XTerm(379)", "", ResizeKind::cuts},
      {"\x1B[>1;115;0c", 1, "", "", ResizeKind::unknown},  // a VT220, of any make
      {"\x1B[>0;10;1c", 0, "", "", ResizeKind::unknown},
      {"\x1B[>41c", 41, "", "", ResizeKind::cuts},  // one number only
      {"", -1, "", "", ResizeKind::unknown},        // no answer (the Linux console)
      // Keys typed before, between and after the answers stay, in order.
      {"ab\x1B[>84;0;0c"
       "cd\x1BP>|tmux 3.3a\x1B\\"
       "e",
       84, "tmux 3.3a", "abcde", ResizeKind::rewraps},
      // What is no whole answer is keys: an arrow key, a cut answer, a
      // first attributes answer without its number, too many digits.
      {"\x1B[D", -1, "", "\x1B[D", ResizeKind::unknown},
      {"\x1B[>84;0;0", -1, "", "\x1B[>84;0;0", ResizeKind::unknown},
      {"\x1B[>;1c", -1, "", "\x1B[>;1c", ResizeKind::unknown},
      {"\x1B[>1234567;1c", -1, "", "\x1B[>1234567;1c", ResizeKind::unknown},
      {"\x1BP>|tmux", -1, "", "\x1BP>|tmux", ResizeKind::unknown},
      {"\x1B[>84;0;0x", -1, "", "\x1B[>84;0;0x", ResizeKind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.empty() ? std::string("no answer") : c.bytes.substr(1));
    TerminalIdentity identity;
    EXPECT_EQ(takeIdentityAnswers(c.bytes, identity), c.keys);
    EXPECT_EQ(identity.deviceType, c.deviceType);
    EXPECT_EQ(identity.name, c.name);
    EXPECT_EQ(resizeKindOf(identity), c.kind);
  }
}

}  // namespace

}  // namespace qz
