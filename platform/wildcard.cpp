#include "platform/wildcard.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace qz {

namespace {

unsigned char upperCased(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// Bytes taken by the character that starts at `at`: a UTF-8 lead byte with
// the continuation bytes behind it, otherwise a single byte. The search
// keeps this lenient splitter of its own rather than the screen's
// (run/display_text.h): it matches names as they are on disk, which do not
// change with the terminal's locale, so "?" must step over the same bytes
// whatever LANG says, and a broken sequence must still match as bytes.
constexpr std::size_t longestCharacter = 4;
constexpr unsigned char firstLeadByte = 0xC0;
std::size_t characterLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  if (static_cast<unsigned char>(text[at]) >= firstLeadByte) {
    while (length < longestCharacter && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
      ++length;
    }
  }
  return length;
}

WildcardPattern::Form formOf(std::string_view pattern) {
  WildcardPattern::Form form;
  for (const char c : pattern) {
    if (c == '*') {
      if (form.hasStar && form.text.back() == '*') continue;
      form.hasStar = true;
    } else {
      ++form.fewestBytes;
      form.mostBytes += c == '?' ? longestCharacter : 1;
    }
    form.text += c;
  }
  return form;
}

// While every offset the match reaches starts a character of the name, the
// name is a plain string of characters and the usual two pointers decide:
// the last "*" met is the only point to go back to, taking one character
// more. splitsCharacter tells the names for which that may not hold; a
// match found is a match in any case, as every step is one the pattern
// allows.
bool matchesByCharacters(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // the pattern offset of the last "*" met
  std::size_t starEnd = 0;                    // where its run of the name now ends
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starEnd = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += characterLength(name, n);
      ++p;
    } else if (p < pattern.size() && upperCased(pattern[p]) == upperCased(name[n])) {
      ++n;
      ++p;
    } else if (star != std::string_view::npos) {
      starEnd += characterLength(name, starEnd);
      n = starEnd;
      p = star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Sets of the offsets 0 to the name's length, one bit each.
using Word = std::uint64_t;
constexpr std::size_t wordBits = 64;
constexpr unsigned mostContinuations = longestCharacter - 1;
constexpr std::uint8_t noShortCharacter = mostContinuations;  // no name's character has more

bool has(const Word* set, std::size_t offset) {
  return ((set[offset / wordBits] >> (offset % wordBits)) & 1U) != 0;
}

void add(Word* set, std::size_t offset) {
  set[offset / wordBits] |= Word{1} << (offset % wordBits);
}

// to |= (from & mask) moved `by` offsets on (1 to 4).
void orShifted(Word* to, const Word* from, const Word* mask, std::size_t by, std::size_t words) {
  Word carry = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const Word moved = from[w] & mask[w];
    to[w] |= (moved << by) | carry;
    carry = moved >> (wordBits - by);
  }
}

// The continuation bytes that a lead byte announces: one for 0xC0 to
// 0xDF, two for 0xE0 to 0xEF, three from 0xF0 (the splitter's most).
unsigned announcedContinuations(unsigned char lead) {
  if (lead < 0xE0) return 1;
  return lead < 0xF0 ? 2 : mostContinuations;
}

// Eight bytes at a time, a lane each: the top bit of a lane is set where
// the byte is of the kind asked. Lanes line up whatever the byte order, as
// every word is loaded from the offset of its first lane.
constexpr Word laneTops = 0x8080808080808080U;
Word continuationLanes(Word w) { return w & ~(w << 1) & laneTops; }            // 10xxxxxx
Word twoByteLeadLanes(Word w) { return w & (w << 1) & ~(w << 2) & laneTops; }  // 110xxxxx
Word threeByteLeadLanes(Word w) {                                              // 1110xxxx
  return w & (w << 1) & (w << 2) & ~(w << 3) & laneTops;
}

// Whether a lead byte of 0xC0 to 0xEF has more continuation bytes behind
// it than it announces. Valid UTF-8 never has.
bool hasOverlongCharacter(std::string_view name) {
  constexpr std::size_t lanes = sizeof(Word);
  constexpr std::size_t reach = lanes + mostContinuations;  // the bytes one step reads
  const auto overlong = [](const char* at) {
    Word w[mostContinuations + 1];
    for (std::size_t k = 0; k <= mostContinuations; ++k) std::memcpy(&w[k], at + k, lanes);
    const Word behind = continuationLanes(w[1]) & continuationLanes(w[2]);
    return ((twoByteLeadLanes(w[0]) | (threeByteLeadLanes(w[0]) & continuationLanes(w[3]))) &
            behind) != 0;
  };
  std::size_t at = 0;
  for (; at + reach <= name.size(); at += lanes) {
    if (overlong(name.data() + at)) return true;
  }
  // The last bytes, with zeros behind them, which are no continuation bytes.
  char last[2 * reach] = {};
  std::memcpy(last, name.data() + at, name.size() - at);
  return overlong(last) || overlong(last + lanes);
}

// What the general match knows of a name: where characters of 1 to 4
// bytes start (a set each; the end of the name is among those of 1, and a
// "?" there goes past the end, from where no step comes back), where any
// starts (the end of the name too), and the offsets inside a character.
struct NameSets {
  Word* startsOfLength;
  Word* starts;
  Word* inside;
  std::size_t words;
};

// to = from moved `by` offsets on (1 to 3); `to` may be `from`.
void movedOn(Word* to, const Word* from, std::size_t by, std::size_t words) {
  Word carry = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const Word word = from[w];
    to[w] = (word << by) | carry;
    carry = word >> (wordBits - by);
  }
}

// to = from moved `by` offsets back (1 to 3).
void movedBack(Word* to, const Word* from, std::size_t by, std::size_t words) {
  for (std::size_t w = 0; w < words; ++w) {
    to[w] = (from[w] >> by) | (w + 1 < words ? from[w + 1] << (wordBits - by) : 0);
  }
}

// Fills the NameSets of a name of `size` bytes, a word at a time, from
// where its continuation bytes and its lead bytes are. `taken` gets, for
// k of 0 to 2, the continuation bytes that a lead byte takes as the
// (k + 2)th byte of its character, as the splitter does.
void describeCharacters(const NameSets& sets, const Word* continuations, const Word* leads,
                        Word* const (&taken)[mostContinuations], std::size_t size) {
  const std::size_t words = sets.words;
  const Word* before = leads;
  for (Word* const set : taken) {
    movedOn(set, before, 1, words);
    for (std::size_t w = 0; w < words; ++w) set[w] &= continuations[w];
    before = set;
  }
  // A character of at least L bytes starts L - 1 bytes before its Lth.
  for (std::size_t length = 2; length <= longestCharacter; ++length) {
    movedBack(sets.startsOfLength + (length - 1) * words, taken[length - 2], length - 1, words);
  }
  for (std::size_t w = 0; w < words; ++w) {
    const Word upToEnd = w < size / wordBits ? ~Word{0} : (Word{2} << (size % wordBits)) - 1;
    sets.inside[w] = taken[0][w] | taken[1][w] | taken[2][w];
    sets.starts[w] = ~sets.inside[w] & upToEnd;
    Word* const ofLength[longestCharacter] = {
        sets.startsOfLength + w, sets.startsOfLength + words + w,
        sets.startsOfLength + 2 * words + w, sets.startsOfLength + 3 * words + w};
    *ofLength[0] = sets.starts[w] & ~*ofLength[1];
    *ofLength[1] &= ~*ofLength[2];
    *ofLength[2] &= ~*ofLength[3];
  }
}

// Where a "*" may stop from the offsets of `set`, into `set`: on to the end
// of the character each lies in, and at every start of a character after
// the first. The set is not empty, and stays so.
void addStarStops(const NameSets& sets, Word* set) {
  std::size_t first = 0;
  while (set[first / wordBits] == 0) first += wordBits;
  first += static_cast<std::size_t>(__builtin_ctzll(set[first / wordBits]));
  // An offset inside a character is at least its second byte, so at most
  // two more lie inside it.
  for (std::size_t step = 1; step < mostContinuations; ++step) {
    orShifted(set, set, sets.inside, 1, sets.words);
  }
  for (std::size_t w = first / wordBits; w < sets.words; ++w) {
    Word fromFirst = sets.starts[w];
    if (w == first / wordBits) fromFirst &= ~Word{0} << (first % wordBits);
    set[w] |= fromFirst;
  }
}

// Keeps the offsets of `set` before a byte of `mask`, each one on; whether
// any is left.
bool keepBefore(Word* set, const Word* mask, std::size_t words) {
  Word carry = 0;
  Word left = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const Word moved = set[w] & mask[w];
    set[w] = (moved << 1) | carry;
    carry = moved >> (wordBits - 1);
    left |= set[w];
  }
  return left != 0;
}

// Where a "?" takes the offsets of `current`: over the character that
// starts there, or over one byte inside a character.
void addCharacterSteps(const NameSets& sets, const Word* current, Word* next) {
  for (std::size_t length = 1; length <= longestCharacter; ++length) {
    orShifted(next, current, sets.startsOfLength + (length - 1) * sets.words, length, sets.words);
  }
  orShifted(next, current, sets.inside, 1, sets.words);
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern)
    : whole_(formOf(pattern)),
      endsInDotStar_(pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*"),
      withoutDotStar_(endsInDotStar_ ? formOf(pattern.substr(0, pattern.size() - 2)) : Form()) {
  shortestCharacter_.fill(noShortCharacter);
  for (std::size_t at = 0; at < pattern.size(); at += characterLength(pattern, at)) {
    const auto lead = static_cast<unsigned char>(pattern[at]);
    const auto continuations = static_cast<std::uint8_t>(characterLength(pattern, at) - 1);
    if (lead >= firstLeadByte && continuations < mostContinuations) {
      shortestCharacter_[lead] = std::min(shortestCharacter_[lead], continuations);
      hasShortCharacter_ = true;
      hasCutCharacter_ = hasCutCharacter_ || continuations < announcedContinuations(lead);
    }
  }
  for (const char c : whole_.text) {
    if (c == '*' || c == '?' || literalSlot_[upperCased(c)] != 0) continue;
    literalSlot_[upperCased(c)] = static_cast<std::uint16_t>(literalCount_++);
  }
  for (unsigned char lower = 'a'; lower <= 'z'; ++lower) {
    literalSlot_[lower] = literalSlot_[upperCased(static_cast<char>(lower))];
  }
}

// Whether the name has a character that begins with one of the pattern's
// and goes on past it, as "\xC3\xA9\xA9" goes on past the pattern's
// "\xC3\xA9" (the splitter takes three bytes there). Only there can a
// literal byte above 127 stop the match inside a character, and a "*"
// behind it then steps over characters that begin there, so that where a
// later "*" may stop depends on how the text before it was matched, which
// the two pointers do not follow. A lead byte always starts a character.
bool WildcardPattern::splitsCharacter(std::string_view name) const {
  if (!hasShortCharacter_) return false;
  // Where all the pattern's characters are as long as their lead bytes
  // announce, only a name's character that is longer can be split.
  if (!hasCutCharacter_) return hasOverlongCharacter(name);
  // From the end, so that the continuation bytes behind each byte are
  // counted already; without a branch, as lead bytes come at random.
  unsigned continuationsAfter = 0;
  bool splits = false;
  for (std::size_t n = name.size(); n-- > 0;) {
    const auto byte = static_cast<unsigned char>(name[n]);
    splits |= continuationsAfter > shortestCharacter_[byte];
    continuationsAfter =
        (byte & 0xC0) == 0x80 ? std::min(continuationsAfter + 1, mostContinuations) : 0;
  }
  return splits;
}

// The general match: walks the pattern once, keeping the set of name
// offsets that the pattern so far can end at. A literal keeps the offsets
// before that byte, one on; "?" takes each offset over one character (a
// single byte inside a character); "*" adds every offset on to the end of
// the character its offset lies in, and every start of a character after
// the first offset. Each step costs a few operations per 64 bytes of name.
bool WildcardPattern::matchesByOffsets(std::string_view pattern, std::string_view name) {
  const std::size_t words = name.size() / wordBits + 1;
  // The name's NameSets, the two working sets, three sets for
  // describeCharacters, and a set per place of literalSlot_: where the name
  // holds that byte, whatever its case (the first, of the bytes the pattern
  // does not hold, is never read).
  constexpr std::size_t fixedSets = longestCharacter + 4 + mostContinuations;
  offsetSets_.assign((fixedSets + literalCount_) * words, 0);  // keeps its storage
  Word* const base = offsetSets_.data();
  const NameSets sets{base, base + longestCharacter * words, base + (longestCharacter + 1) * words,
                      words};
  Word* current = sets.inside + words;
  Word* next = current + words;
  Word* const taken[mostContinuations] = {next + words, next + 2 * words, next + 3 * words};
  Word* const literals = next + 4 * words;
  // The working sets hold the continuation bytes and the lead bytes first.
  for (std::size_t n = 0; n < name.size(); ++n) {
    const auto byte = static_cast<unsigned char>(name[n]);
    const Word bit = Word{1} << (n % wordBits);
    current[n / wordBits] |= (byte & 0xC0) == 0x80 ? bit : 0;
    next[n / wordBits] |= byte >= firstLeadByte ? bit : 0;
    add(literals + literalSlot_[byte] * words, n);
  }
  describeCharacters(sets, current, next, taken, name.size());
  std::fill(current, current + 2 * words, 0);

  add(current, 0);
  for (const char c : pattern) {
    if (c == '*') {
      addStarStops(sets, current);
    } else if (c == '?') {
      std::fill(next, next + words, 0);
      addCharacterSteps(sets, current, next);
      std::swap(current, next);
      if (std::all_of(current, current + words, [](Word w) { return w == 0; })) return false;
    } else if (!keepBefore(current, literals + literalSlot_[static_cast<unsigned char>(c)] * words,
                           words)) {
      return false;
    }
  }
  return has(current, name.size());
}

bool WildcardPattern::matchesForm(const Form& form, std::string_view name) {
  // The fixed characters take a byte each at least, a "?" four at most.
  if (name.size() < form.fewestBytes || (!form.hasStar && name.size() > form.mostBytes)) {
    return false;
  }
  // Only a name whose characters the pattern's split can have a match that
  // the two pointers miss; what they find is a match whatever the name.
  // Where the pattern's characters are whole, the check for such a name
  // costs a few operations per eight bytes and comes first; otherwise it
  // costs more and comes after them.
  if (!hasCutCharacter_) {
    return splitsCharacter(name) ? matchesByOffsets(form.text, name)
                                 : matchesByCharacters(form.text, name);
  }
  return matchesByCharacters(form.text, name) ||
         (splitsCharacter(name) && matchesByOffsets(form.text, name));
}

bool WildcardPattern::matches(std::string_view name) {
  if (!hasWildcards(whole_.text)) return caseFoldedCompare(whole_.text, name) == 0;
  if (matchesForm(whole_, name)) return true;
  return endsInDotStar_ && name.find('.') == std::string_view::npos &&
         matchesForm(withoutDotStar_, name);
}

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  return WildcardPattern(pattern).matches(name);
}

bool hasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

std::string caseFolded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(upperCased(c));
  return folded;
}

int caseFoldedCompare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = upperCased(a[i]);
    const unsigned char y = upperCased(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace qz
