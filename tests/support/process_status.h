// What /proc tells a test about a program it runs: whether a signal sent to
// it is still pending, so that the next step comes only once it is taken.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qz {

// Waits until `signalNumber` is no longer pending for `process`: the
// process has taken it.
inline void waitUntilTaken(pid_t process, int signalNumber) {
  const unsigned long long bit = 1ULL << (signalNumber - 1);
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    unsigned long long pending = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
        pending |= std::stoull(line.substr(7), nullptr, 16);
      }
    }
    if ((pending & bit) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace qz
