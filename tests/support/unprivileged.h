// Running a program as a user other than root, for the tests of what root
// alone may do (list any directory, read any file).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/shell_word.h"

namespace qz {

// The command that runs a program as the unprivileged user nobody, or
// nothing when the tests already run as a user other than root.
inline std::vector<std::string> unprivileged() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Whether `asUser` (from unprivileged()) can start a program at all.
inline bool canRunAs(const std::vector<std::string>& asUser) {
  return asUser.empty() || access(asUser.front().c_str(), X_OK) == 0;
}

// Whether `asUser` may enter `directory`.
inline bool canEnter(const std::vector<std::string>& asUser, const std::string& directory) {
  if (asUser.empty()) return true;
  std::string command;
  for (const std::string& word : asUser) command += shellWord(word) + " ";
  return std::system((command + "/bin/sh -c 'cd \"$0\"' " + shellWord(directory)).c_str()) == 0;
}

}  // namespace qz
