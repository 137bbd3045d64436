// text_like SIZE: writes SIZE bytes that look like a document to standard
// output: words of lower-case letters, now and then capitalised or followed
// by a comma or full stop, spaces between them, lines of up to 72 bytes
// ended by CR LF, and about 2 % of the bytes above 127 (the accents and
// symbols of a real text). No byte is 0x1A. The same size gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace qz {

int runTool(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: text_like SIZE\n", stderr);
    return 2;
  }
  const std::size_t size = std::strtoull(argv[1], nullptr, 10);
  std::mt19937 random(19940601);
  std::uniform_int_distribution<int> wordLength(1, 10);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> upperByte(128, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> perMille(0, 999);

  std::vector<char> text;
  text.reserve(size + 80);
  std::size_t lineStart = 0;
  while (text.size() < size) {
    const int length = wordLength(random);
    if (text.size() - lineStart + static_cast<std::size_t>(length) + 2 > 72) {
      text.push_back('\r');
      text.push_back('\n');
      lineStart = text.size();
    } else if (text.size() > lineStart) {
      text.push_back(' ');
    }
    for (int i = 0; i < length; ++i) {
      // Letters are about four bytes in five: 2.5 % of them make about 2 %
      // of all bytes.
      int byte = perMille(random) < 25 ? upperByte(random) : letter(random);
      if (i == 0 && byte < 128 && percent(random) < 10) byte -= 'a' - 'A';
      text.push_back(static_cast<char>(byte));
    }
    const int mark = percent(random);
    if (mark < 6) text.push_back(',');
    if (mark >= 6 && mark < 10) text.push_back('.');
  }
  text.resize(size);
  return std::fwrite(text.data(), 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace qz

int main(int argc, char** argv) { return qz::runTool(argc, argv); }
