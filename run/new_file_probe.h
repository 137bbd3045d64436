// Whether a directory takes a new file: the test the file-name prompt puts
// a typed name's directory to before it accepts the name.
#pragma once

#include <string>

namespace qz {

class Console;
class Files;

// Creates a file in `directory` (empty, or ending in "/") under a name that
// no file has ("f f", or "f f~1" to "f f~999" when that exists), closes it
// and deletes it again, so nothing is disturbed and nothing is left behind.
// False when the directory refuses the file (missing, read-only, full).
// Ends the program with the run-time error report when the file cannot be
// deleted again.
bool takesNewFile(Console& console, Files& files, const std::string& directory);

}  // namespace qz
