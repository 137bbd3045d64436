// A cross build runs the tests and the programs under a user-mode emulator
// (QZ_EMULATOR names it, empty otherwise). The emulator passes on what the
// programs do, but for two things of its own that the tests allow for.
#pragma once

#include <csignal>
#include <string>

inline bool underEmulator() { return QZ_EMULATOR[0] != '\0'; }

// qemu-user keeps real-time signals of the host for itself and moves the
// program's onto the others, so one sent by number from outside does not
// arrive as that signal.
inline bool emulatorPassesSignal(int signalNumber) {
  return !underEmulator() || signalNumber < SIGRTMIN;
}

// qemu-user writes "qemu: uncaught target signal 3 (Quit) - core dumped" on
// standard error when a signal ends the program with a core dump; this
// takes that line out of what a terminal showed.
inline std::string withoutEmulatorNotice(std::string text) {
  if (!underEmulator()) return text;
  const auto at = text.find("qemu: uncaught target signal ");
  if (at == std::string::npos) return text;
  const auto end = text.find('\n', at);
  return text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}
