/*
 * Tries each ESC from the left and stops at the first that starts a whole reply or could still
 * become one. matchReply reads row and column through readNumber, which advances their shared
 * offset. No state survives a call, so a caller awaiting more bytes passes the started reply
 * again.
 */
#include "prompt/cursor_reply.h"

#include <cstddef>

namespace qz {

namespace {

// Keeps a value within 9999, so the int cannot overflow; a fifth digit is a mismatch.
constexpr std::size_t mostDigits = 4;

enum class Match { whole, partial, mismatch };

// Reads one number of the reply at `at` and the byte that must follow it.
Match readNumber(std::string_view bytes, std::size_t& at, char follower, int& value) {
  value = 0;
  std::size_t digits = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    if (++digits > mostDigits) return Match::mismatch;
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  // Partial even with no digit yet: ESC [ alone may still grow into a reply.
  if (at == bytes.size()) return Match::partial;
  return digits > 0 && bytes[at++] == follower ? Match::whole : Match::mismatch;
}

// Matches ESC [ row ; column R at `start`; `end` is where it stops.
Match matchReply(std::string_view bytes, std::size_t start, std::size_t& end, int& row,
                 int& column) {
  std::size_t at = start + 1;  // past the ESC
  if (at == bytes.size()) return Match::partial;
  if (bytes[at++] != '[') return Match::mismatch;
  const Match rowRead = readNumber(bytes, at, ';', row);
  if (rowRead != Match::whole) return rowRead;
  const Match columnRead = readNumber(bytes, at, 'R', column);
  end = at;
  return columnRead;
}

}  // namespace

CursorReplyScan scanCursorReply(std::string_view bytes) {
  CursorReplyScan scan;
  for (std::size_t start = 0; start < bytes.size(); ++start) {
    if (bytes[start] != '\x1B') continue;
    std::size_t end = 0;
    int row = 0;
    int column = 0;
    const Match match = matchReply(bytes, start, end, row, column);
    // The search resumes one byte on: in ESC ESC [ 5 ; 3 R the second ESC matches and the first
    // stays a key.
    if (match == Match::mismatch) continue;
    scan.keys = std::string(bytes.substr(0, start));
    if (match == Match::partial) {
      scan.outcome = CursorReplyScan::Outcome::partial;
    } else {
      scan.outcome = CursorReplyScan::Outcome::reply;
      scan.row = row;
      scan.column = column;
      scan.keys += bytes.substr(end);
    }
    return scan;
  }
  scan.keys = std::string(bytes);
  return scan;
}

}  // namespace qz
