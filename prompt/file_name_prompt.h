// The file-name prompt of QZTOVP.
#pragma once

#include <string>
#include <string_view>

namespace qz {

class Console;
class Files;

// Shows the prompt text `label` at the cursor once the keyboard has started (so
// no label shows where there is no terminal to type at), reads a file name
// behind it (drawn again, with the entry, after a resize or a stop), and asks
// again, silently, until the name is not empty and its directory takes a new
// file: on the same spot, cleared, where the terminal takes cursor control;
// on the next line, at the field's column, where it does not (TERM=dumb).
// Returns the whole typed line split into directory, name and extension and
// joined again, the name and the extension cut to their limits, the directory
// whole. Ends the program on the break (255), when there is no keyboard or the
// terminal hangs up (1; unless SIGHUP is ignored, the hang-up's signal ends
// the program first), and with the run-time error report when the directory
// test cannot delete its file.
std::string promptForFileName(Console& console, Files& files, std::string_view label);

}  // namespace qz
