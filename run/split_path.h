// Dividing a path into its directory, name and extension.
#pragma once

#include <string>
#include <string_view>

namespace qz {

struct PathParts {
  std::string directory;  // up to and including the last "/", never cut
  std::string name;       // up to the first dot; at most 8 bytes
  std::string extension;  // from that dot on; at most 4 bytes
};

// Everything up to and including the last "/", uncut ("" when there is none).
std::string_view directoryPart(std::string_view path);

// The three parts; the name and the extension are kept to their first
// bytes, and bytes beyond a part's limit are dropped, never carried into the
// next part. The directory is never cut: a cut one would name another
// directory.
PathParts splitPath(std::string_view path);

}  // namespace qz
