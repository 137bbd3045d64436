// The terminal's answer to the cursor-position query ESC [ 6 n, which is
// ESC [ row ; column R, picked out of the keys typed around it.
#pragma once

#include <string>
#include <string_view>

namespace qz {

struct CursorReplyScan {
  enum class Outcome {
    reply,    // a whole reply was found
    partial,  // the bytes end in the start of one: more should follow
    none,
  };
  Outcome outcome = Outcome::none;
  int row = 0;     // of the reply, from 1
  int column = 0;  // of the reply, from 1
  // Every byte outside the reply, in order: keys typed before or after it
  // (for `partial`, those before the started reply).
  std::string keys;
};

// Looks for the first reply in `bytes`.
CursorReplyScan scanCursorReply(std::string_view bytes);

}  // namespace qz
