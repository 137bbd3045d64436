/*
 * Cuts a path at its last slash, then cuts what follows at its first dot, and shortens only the
 * two later parts.
 */
#include "run/split_path.h"

namespace qz {

namespace {
constexpr std::size_t nameLimit = 8;
// Counts the dot, leaving three bytes after it.
constexpr std::size_t extensionLimit = 4;
}  // namespace

std::string_view directoryPart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

PathParts splitPath(std::string_view path) {
  const std::string_view directory = directoryPart(path);
  const std::string_view rest = path.substr(directory.size());
  // Dots in the directory don't count: "a.b/report2024.tar.gz" gives "a.b/", "report20" and
  // ".tar".
  const auto dot = rest.find('.');
  const std::string_view name = rest.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  return PathParts{std::string(directory), std::string(name.substr(0, nameLimit)),
                   std::string(extension.substr(0, extensionLimit))};
}

}  // namespace qz
