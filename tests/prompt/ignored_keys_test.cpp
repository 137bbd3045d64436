// The control keys that the file-name prompt does not edit with change
// nothing: not the line, not the screen, and they do not end it.
#include <gtest/gtest.h>

#include <string>

#include "prompt/line_editor.h"

namespace qz {

namespace {

TEST(IgnoredKeys, EveryOtherControlKeyLeavesTheLineAsItWas) {
  // Ctrl-A, Ctrl-D, Ctrl-F, Backspace, Enter (LF and CR), Ctrl-S and Esc edit.
  const std::string editingKeys = {'\x01', '\x04', '\x06', '\x08', '\x0A', '\x0D', '\x13', '\x1B'};
  for (int key = 0x00; key < 0x20; ++key) {
    if (editingKeys.find(static_cast<char>(key)) != std::string::npos) continue;
    SCOPED_TRACE(key);
    LineEditor editor = startLine(18, 80, "RECALLED");
    feedKey(editor, 'A');
    feedKey(editor, 'B');
    EXPECT_EQ(feedKey(editor, static_cast<std::uint8_t>(key)), "");
    EXPECT_FALSE(waitsForMore(editor));
    EXPECT_FALSE(editor.ended);
    EXPECT_EQ(typedLine(editor), "AB");
    EXPECT_EQ(feedKey(editor, 'C'), "C");  // and the next key goes on behind it
  }
}

}  // namespace

}  // namespace qz
