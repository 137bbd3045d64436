#include "prompt/terminal_identity.h"

#include <cstddef>

namespace qz {

namespace {

constexpr std::size_t mostDigits = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The attributes answer at `start`: ESC [ > digits, more digits and
// semicolons, c. Its length, or 0 when there is none there.
std::size_t attributesAnswerAt(std::string_view bytes, std::size_t start, int& deviceType) {
  if (bytes.substr(start, 3) != "\x1B[>") return 0;
  std::size_t at = start + 3;
  int first = 0;
  std::size_t digits = 0;
  for (; at < bytes.size() && isDigit(bytes[at]); ++at) {
    if (++digits > mostDigits) return 0;
    first = first * 10 + (bytes[at] - '0');
  }
  if (digits == 0) return 0;
  while (at < bytes.size() && (isDigit(bytes[at]) || bytes[at] == ';')) ++at;
  if (at == bytes.size() || bytes[at] != 'c') return 0;
  deviceType = first;
  return at + 1 - start;
}

// The version answer at `start`: ESC P > | text ESC \. Its length, or 0.
std::size_t versionAnswerAt(std::string_view bytes, std::size_t start, std::string& name) {
  if (bytes.substr(start, 4) != "\x1BP>|") return 0;
  const std::size_t end = bytes.find("\x1B\\", start + 4);
  if (end == std::string_view::npos) return 0;
  name = std::string(bytes.substr(start + 4, end - start - 4));
  return end + 2 - start;
}

struct NamedKind {
  std::string_view namePrefix;
  ResizeKind kind;
};

// Version answers start with the emulator's name.
constexpr NamedKind namedKinds[] = {
    {"XTerm(", ResizeKind::cuts},
    {"tmux ", ResizeKind::rewraps},
    {"kitty(", ResizeKind::rewraps},
};

struct DeviceKind {
  int deviceType;
  ResizeKind kind;
};

// The first number of the attributes answer: tmux 84 ('T'), screen 83
// ('S'), rxvt-unicode 85 ('U'), VTE 65; xterm answers 41 and mlterm 24 in
// their default setting.
constexpr DeviceKind deviceKinds[] = {
    {84, ResizeKind::rewraps}, {83, ResizeKind::rewraps}, {65, ResizeKind::rewraps},
    {85, ResizeKind::cuts},    {41, ResizeKind::cuts},    {24, ResizeKind::cuts},
};

}  // namespace

std::string takeIdentityAnswers(std::string_view bytes, TerminalIdentity& identity) {
  std::string others;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = attributesAnswerAt(bytes, at, identity.deviceType);
    if (length == 0) length = versionAnswerAt(bytes, at, identity.name);
    if (length == 0) {
      others += bytes[at];
      length = 1;
    }
    at += length;
  }
  return others;
}

ResizeKind resizeKindOf(const TerminalIdentity& identity) {
  for (const NamedKind& named : namedKinds) {
    if (identity.name.rfind(named.namePrefix, 0) == 0) return named.kind;
  }
  for (const DeviceKind& device : deviceKinds) {
    if (identity.deviceType == device.deviceType) return device.kind;
  }
  return ResizeKind::unknown;
}

}  // namespace qz
