#include "run/display_text.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace qz {

namespace {

constexpr std::string_view unprintable = "?";

// The first character of `bytes`, decoded in the locale's encoding.
CharacterStart decode(std::string_view bytes, wchar_t& character, std::size_t& length) {
  length = 1;
  character = 0;
  if (bytes.empty()) return CharacterStart::incomplete;
  std::mbstate_t state{};
  const std::size_t taken = std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
  if (taken == static_cast<std::size_t>(-2)) return CharacterStart::incomplete;
  if (taken == static_cast<std::size_t>(-1)) return CharacterStart::invalid;
  if (taken > 0) length = taken;  // 0 stands for the NUL byte
  return CharacterStart::whole;
}

// The characters that take no cell but can still change what the screen
// shows: every format character (general category Cf: the bidirectional
// controls, zero-width spaces and joiners, the byte-order mark) and every
// default-ignorable code point (Hangul fillers, variation selectors, the
// combining grapheme joiner, the Khmer inherent vowels, the Mongolian
// free variation selectors and vowel separator, the tag characters). A
// terminal draws each of them as nothing, or as something else than what
// the name holds, so two names holding them could show as one.
// The ranges are those of Unicode 15.0.0 (DerivedGeneralCategory.txt and
// DerivedCoreProperties.txt), merged; tests/screen/display_text_test.cpp checks
// them against the data files. The C library keeps its wide characters in
// Unicode in every locale.
constexpr struct {
  char32_t first;
  char32_t last;
} invisibleCharacters[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

// The cells of the first character of `piece` on the screen; 0 when it is
// a printable zero-width character, -1 when it shows as "?".
int baseCells(std::string_view piece) {
  wchar_t character = 0;
  std::size_t length = 0;
  if (decode(piece, character, length) != CharacterStart::whole) return -1;
  if (isInvisibleCharacter(static_cast<char32_t>(character))) return -1;
  const int cells = ::wcwidth(character);
  return cells < 0 ? -1 : cells;
}

}  // namespace

bool isInvisibleCharacter(char32_t code) {
  return std::any_of(
      std::begin(invisibleCharacters), std::end(invisibleCharacters),
      [code](const auto& range) { return code >= range.first && code <= range.last; });
}

CharacterStart decodeStart(std::string_view bytes, std::size_t& length) {
  wchar_t character = 0;
  return decode(bytes, character, length);
}

bool joinsPrevious(std::string_view character) { return baseCells(character) == 0; }

std::vector<std::string> splitCharacters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const bool whole = decodeStart(text.substr(at), length) == CharacterStart::whole;
    const std::string_view character = text.substr(at, length);
    if (whole && !characters.empty() && joinsPrevious(character)) {
      characters.back() += character;
    } else {
      characters.emplace_back(character);
    }
    at += length;
  }
  return characters;
}

std::string shownAs(std::string_view character) {
  if (baseCells(character) > 0) return std::string(character);
  // The marks behind a "?" still sit on it.
  std::size_t length = 1;
  decodeStart(character, length);
  return std::string(unprintable) + std::string(character.substr(length));
}

int cellsOf(std::string_view character) {
  const int cells = baseCells(character);
  return cells > 0 ? cells : 1;
}

std::string shownText(std::string_view text) {
  // Printable ASCII shows as itself in every locale: most names are only
  // that, and a run shows two names a file.
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (plain) return std::string(text);
  std::string shown;
  for (const std::string& character : splitCharacters(text)) shown += shownAs(character);
  return shown;
}

std::string wholeCharacters(std::string_view text, std::size_t limit) {
  std::string kept;
  for (const std::string& character : splitCharacters(text)) {
    if (kept.size() + character.size() > limit) break;
    kept += character;
  }
  return kept;
}

}  // namespace qz
