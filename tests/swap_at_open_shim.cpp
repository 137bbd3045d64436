// A test-only library, preloaded into a converter to make a race come out
// the same way every time: when the program opens the file QZ_SWAP_AT for
// reading (the input, opened right before the output is created), the name
// QZ_SWAP_NAME is replaced at once by a symbolic link to QZ_SWAP_TARGET, or
// removed when QZ_SWAP_TARGET is empty. The run has looked at the output
// name by then; what it creates is no longer what it looked at.
//
// It defines both open and open64, so the headers must not make the one a
// name of the other, as the build's 64-bit file offsets would.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using OpenCall = int (*)(const char*, int, ...);

void swapWhenReading(const char* path, int flags) {
  static bool swapped = false;
  const char* at = std::getenv("QZ_SWAP_AT");
  const char* name = std::getenv("QZ_SWAP_NAME");
  const char* target = std::getenv("QZ_SWAP_TARGET");
  if (swapped || at == nullptr || name == nullptr || target == nullptr) return;
  if ((flags & O_ACCMODE) != O_RDONLY || std::strcmp(path, at) != 0) return;
  swapped = true;
  if (*target == '\0') {
    if (unlink(name) != 0) std::abort();
    return;
  }
  const std::string link = std::string(name) + ".swap";
  if (symlink(target, link.c_str()) != 0 || rename(link.c_str(), name) != 0) std::abort();
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int forward(const char* symbol, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, symbol));
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenReading(path, flags);
  return forward("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenReading(path, flags);
  return forward("open64", path, flags, mode);
}
