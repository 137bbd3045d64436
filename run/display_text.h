// Text as the terminal shows it, in the character encoding of the C
// library's locale (LC_CTYPE, which each program takes from the environment
// at its start). One rule serves the console's file names and the prompt's
// echo alike:
// - a character is what the locale decodes (mbrtowc), together with the
//   zero-width characters that follow it (combining marks), which the
//   terminal puts into the same cells;
// - a character takes the cells that wcwidth gives it: two for a wide
//   character, one for most others;
// - a byte that is part of no character, and a character the locale does
//   not call printable (C0 and C1 controls, DEL, unassigned code points),
//   and a Unicode format character or default-ignorable code point
//   (bidirectional controls, zero-width spaces and joiners, the byte-order
//   mark, Hangul fillers, variation selectors), shows as "?" in one cell,
//   so a name can never drive the terminal nor pass for another name. In
//   the C locale every byte above 127 is such a byte. A zero-width
//   character with nothing before it to sit on shows as "?" too.
// The bytes themselves are never changed: only what is written to the
// screen is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// How the bytes at the start of a text begin.
enum class CharacterStart {
  whole,       // a whole character; its length is given
  incomplete,  // the start of a character that the text ends too soon for
  invalid,     // a byte that starts no character
};
CharacterStart decodeStart(std::string_view bytes, std::size_t& length);

// Whether `character` (one whole character) is printable and takes no cell
// of its own: it joins the character before it.
bool joinsPrevious(std::string_view character);

// Whether the Unicode code point `code` shows as "?" whatever the locale
// calls it: a format character or a default-ignorable code point.
bool isInvisibleCharacter(char32_t code);

// `text` divided into characters as described above, each with the marks
// behind it; a byte that is part of no character is a character of its own.
std::vector<std::string> splitCharacters(std::string_view text);
// What the screen shows for one character of splitCharacters, and how many
// cells that takes.
std::string shownAs(std::string_view character);
int cellsOf(std::string_view character);
// What the screen shows for a whole text.
std::string shownText(std::string_view text);

// The longest start of `text` that holds whole characters only and at most
// `limit` bytes.
std::string wholeCharacters(std::string_view text, std::size_t limit);

}  // namespace qz
