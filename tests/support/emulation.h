// A cross build runs the tests and the programs under a user-mode emulator
// (QZ_EMULATOR names it, empty otherwise). The emulator passes on what the
// programs do, but for two things of its own that the tests allow for.
#pragma once

#include <csignal>
#include <string>
#include <utility>

namespace qz {

inline bool underEmulator() { return QZ_EMULATOR[0] != '\0'; }

// qemu-user keeps real-time signals of the host for itself and moves the
// program's onto the others, so one sent by number from outside does not
// arrive as that signal.
inline bool emulatorPassesSignal(int signalNumber) {
  return !underEmulator() || signalNumber < SIGRTMIN;
}

// Takes the line that starts with `notice` out of `text`, when there is one.
inline std::string withoutLine(std::string text, const std::string& notice) {
  const auto at = text.find(notice);
  if (at == std::string::npos) return text;
  const auto end = text.find('\n', at);
  return text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// qemu-user writes "qemu: uncaught target signal 3 (Quit) - core dumped" on
// standard error when a signal ends the program with a core dump, and the
// shell script that starts a program under the emulator writes "sh: 0:
// getcwd() failed: ..." when it starts in a directory that was removed; this
// takes those lines out of what a terminal showed.
inline std::string withoutEmulatorNotice(std::string text) {
  if (!underEmulator()) return text;
  return withoutLine(withoutLine(std::move(text), "qemu: uncaught target signal "),
                     "sh: 0: getcwd() failed: ");
}

}  // namespace qz
