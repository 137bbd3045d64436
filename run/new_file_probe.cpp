#include "run/new_file_probe.h"

#include "platform/files.h"
#include "run/run_messages.h"

namespace qz {

namespace {

// "f f", then "f f~1" to "f f~999": enough that files left under these
// names by other programs cannot shut a directory out.
constexpr int probeNames = 1000;

}  // namespace

bool takesNewFile(Console& console, Files& files, const std::string& directory) {
  std::string probe = directory + "f f";
  FileHandle handle = -1;
  DosError error = files.createNewFile(probe, handle);
  for (int n = 1; error == DosError::fileExists && n < probeNames; ++n) {
    probe = directory + "f f~" + std::to_string(n);
    error = files.createNewFile(probe, handle);
  }
  if (error != DosError::noError) return false;
  if (files.closeFile(handle) != DosError::noError) {
    files.deleteFile(probe);  // the directory is refused either way
    return false;
  }
  error = files.deleteFile(probe);
  if (error != DosError::noError) failWithRuntimeError(console, error, CheckSite::deleteProbe);
  return true;
}

}  // namespace qz
