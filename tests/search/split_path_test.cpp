/*
 * Checks how a path is split into directory, name and extension, first through splitPath with a
 * table of whole results, then through directoryPart alone on a directory of 301 characters.
 */
#include "run/split_path.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {

namespace {

struct SplitCase {
  std::string path;
  std::string directory;
  std::string name;
  std::string extension;
};

// The dot counts only behind the last slash, so "old.d/README" has no extension. The name keeps at
// most 8 characters and the extension 4 with its dot: "VERYLONGNAME.DOCX" gives "VERYLONG" and
// ".DOC", while ".b.c" just fits.
TEST(SplitPath, DividesAtTheLastSlashAndTheFirstDotAndCutsNameAndExtension) {
  const std::string longDirectory = std::string(70, 'd') + "/";
  const SplitCase cases[] = {
      {"A.DOC", "", "A", ".DOC"},
      {"docs/LETTER.DOC", "docs/", "LETTER", ".DOC"},
      {"/home/u/docs/A.DOC", "/home/u/docs/", "A", ".DOC"},
      {"README", "", "README", ""},
      {"docs/", "docs/", "", ""},
      {"a.b.c", "", "a", ".b.c"},
      {"docs/VERYLONGNAME.DOCX", "docs/", "VERYLONG", ".DOC"},
      {"C:\\DOCS\\A.DOC", "", "C:\\DOCS\\", ".DOC"},  // backslash and colon are name characters
      {"old.d/README", "old.d/", "README", ""},
      {longDirectory + "A.DOC", longDirectory, "A", ".DOC"},  // a cut one would name another
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

// The directory keeps its closing slash, and a path without a slash gives an empty string, not
// "./".
TEST(SplitPath, DirectoryPartIsNeverCut) {
  const std::string directory = std::string(300, 'd') + "/";
  EXPECT_EQ(directoryPart(directory + "A.DOC"), directory);
  EXPECT_EQ(directoryPart("A.DOC"), "");
}

}  // namespace

}  // namespace qz
