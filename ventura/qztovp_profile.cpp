#include "ventura/qztovp_profile.h"

#include "prompt/file_name_prompt.h"
#include "ventura/ventura_code_table.h"

namespace qz {

namespace {

// 17 characters with the trailing blank, so on a fresh line the name starts in column 18.
constexpr std::string_view label = "Input filename : ";

// The prompt shows the label itself, once it knows there is a terminal to
// type at.
std::string askForFileName(Console& console, Files& files) {
  return promptForFileName(console, files, label);
}

}  // namespace

// The header's extern declaration gives this const object external linkage; without it, main could
// not link to it.
const ConversionProfile qztovpProfile{
    "QZTOVP",
    {"           TOLLIVARQUESANDOMERE           ", "       Ventura Publisher Conversion       ",
     "              PS Version 1.0              ", "      (c) 2026 The QZ Tools Authors       "},
    NoArgumentAction::prompt,
    askForFileName,
    {},
    {"Syntax: QZTOVP filename.ext",
     "        QZTOVP              (asks for the file name on the screen)",
     "Output file(s) will automatically have extension .TXT", "Wild cards are possible."},
    ".TXT",
    ".txt",
    "Input file(s) cannot have extension .TXT",
    "End run QZTOVP.",
    venturaCodeTable,
};

}  // namespace qz
