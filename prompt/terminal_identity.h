// What the terminal says it is, from its answers to the secondary device
// attributes query (ESC [ > c, answered ESC [ > type ; version ; rom c) and
// the version query (ESC [ > q, answered ESC P > | name ESC \), and whether
// the emulator it names cuts its lines on a resize or rewraps them.
#pragma once

#include <string>
#include <string_view>

namespace qz {

struct TerminalIdentity {
  int deviceType = -1;  // the first number of the attributes answer; -1: none
  std::string name;     // the version answer's text; empty: none
};

// What a terminal does to its lines when its width changes.
enum class ResizeKind { unknown, cuts, rewraps };

// Takes every whole answer to the two queries out of `bytes` into
// `identity`, and returns the other bytes (keys typed meanwhile), in order.
std::string takeIdentityAnswers(std::string_view bytes, TerminalIdentity& identity);

// The kind of the emulator that the answers name, from a table of emulators
// known to cut or to rewrap; unknown for any other.
ResizeKind resizeKindOf(const TerminalIdentity& identity);

}  // namespace qz
