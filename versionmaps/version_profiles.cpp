/*
 * Holds the fixed settings of the two converters as constant data: q5to1_main.cpp passes one to
 * runConversion, and the byte map named last in each sets the direction.
 */
#include "versionmaps/version_profiles.h"

#include "versionmaps/byte_map.h"

namespace qz {

namespace {
constexpr std::string_view productLine = "     Tollivarquesandomere      ";
constexpr std::string_view copyrightLine = "  (c) 2026 The QZ Tools Authors";
// Shared by both profiles, so it names no extension and ends in a space.
constexpr std::string_view usageExtensionText = "Output file(s) will automatically have extension ";
constexpr std::string_view wildCardsLine = "Wild cards are possible.";
}  // namespace

// Values go by position; the null stands where QZTOVP, which prompts, has its asking function.
const ConversionProfile q1to5Profile{
    "Q1TO5",
    {productLine, "     V1 to V5.5 conversion     ", "             V1.0              ",
     copyrightLine},
    NoArgumentAction::usage,
    nullptr,
    {"Syntax: Q1TO5 filename.ext", usageExtensionText, wildCardsLine},
    {},
    ".QZ5",
    ".qz5",
    "Input file cannot have extension .QZ5",
    "End run Q1TO5.",
    versionOneToFiveMap,
};

// Not an exact inverse of Q1TO5: "~" (126) becomes 128 here, which Q1TO5 turns into 65.
const ConversionProfile q5to1Profile{
    "Q5TO1",
    {productLine, "     V5 to V1 conversion     ", "             V1.2              ",
     copyrightLine},
    NoArgumentAction::usage,
    nullptr,
    {"Syntax: Q5TO1 filename.ext", usageExtensionText, wildCardsLine},
    {},
    ".QZ1",
    ".qz1",
    "Input file cannot have extension .QZ1",
    "End run Q5TO1.",
    versionFiveToOneMap,
};

}  // namespace qz
