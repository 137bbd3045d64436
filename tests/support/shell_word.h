// A text as one word for sh, whatever bytes it holds: the tests hand paths
// and names to shells.
#pragma once

#include <string>

namespace qz {

inline std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace qz
