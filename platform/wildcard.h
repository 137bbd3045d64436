// File-name wild cards as DOS users know them, on whole Linux names.
#pragma once

#include <string>
#include <string_view>

// True when `name` matches `pattern`: "?" stands for one character (a whole
// UTF-8 sequence counts as one), "*" for any run of characters, letters
// match without regard to case, and a pattern ending in ".*" also matches a
// name that has no dot at all, so "*.*" matches every name.
bool wildcardMatches(std::string_view pattern, std::string_view name);

// A pattern without "?" or "*" matches exactly the names whose caseFolded
// form equals its own, so a search can look such a name up instead of
// trying every name of the directory.
bool hasWildcards(std::string_view pattern);
std::string caseFolded(std::string_view name);
