// The settings record that makes one program out of the shared run.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "run/char_transform.h"

namespace qz {

class Console;
class Files;

enum class NoArgumentAction { usage, prompt };

struct ConversionProfile {
  std::string_view programName;  // as the user types it, for --version
  std::array<std::string_view, 4> bannerLines;
  NoArgumentAction noArgumentAction;
  // For the prompt action: asks for the file name and returns it.
  std::string (*promptOperation)(Console& console, Files& files);
  // For the usage action; the second line is followed by outputExtension.
  std::array<std::string_view, 3> usageLines;
  // What --help prints for the prompt action, which has no usage text;
  // the usage action prints its usage lines.
  std::array<std::string_view, 4> promptHelpLines;
  std::string_view outputExtension;     // dot included, upper case
  std::string_view lowerCaseExtension;  // refused as well
  std::string_view refusalMessage;
  std::string_view endLine;
  const CharTransform& transform;
};

}  // namespace qz
