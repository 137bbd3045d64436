// A test-only library, preloaded into a converter to make a race come out
// the same way every time: right before the program opens the entry
// QZ_SWAP_AT of a directory (for writing, or for reading when QZ_SWAP_ON is
// "read"), the name QZ_SWAP_NAME is changed, once, as QZ_SWAP_KIND says:
//   link (the default)  a symbolic link to QZ_SWAP_TARGET takes the name, or
//                       the name is removed when QZ_SWAP_TARGET is empty;
//   file                a new file holding QZ_SWAP_TARGET is renamed over the
//                       name, as an editor saves a document anew;
//   fifo                a FIFO takes the name;
//   directory           the directory of that name moves to NAME.old and a
//                       symbolic link to QZ_SWAP_TARGET takes its name.
// The run has looked at the names by then; what it opens is no longer what
// it looked at.
//
// It defines open, open64, openat and openat64, so the headers must not
// make the one a name of the other, as the build's 64-bit file offsets
// would.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);

const char* setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value == nullptr ? otherwise : value;
}

void changeName(const char* name, const char* target) {
  const std::string kind = setting("QZ_SWAP_KIND", "link");
  const std::string temporary = std::string(name) + ".swap";
  if (kind == "directory") {
    if (rename(name, (std::string(name) + ".old").c_str()) != 0) std::abort();
    if (symlink(target, name) != 0) std::abort();
    return;
  }
  if (kind == "fifo") {
    if (mkfifo(temporary.c_str(), 0666) != 0) std::abort();
  } else if (kind == "file") {
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr || std::fputs(target, file) < 0 || std::fclose(file) != 0) std::abort();
  } else if (*target == '\0') {
    if (unlink(name) != 0) std::abort();
    return;
  } else if (symlink(target, temporary.c_str()) != 0) {
    std::abort();
  }
  if (rename(temporary.c_str(), name) != 0) std::abort();
}

void swapWhenOpening(const char* path, int flags) {
  static bool swapped = false;
  const char* at = std::getenv("QZ_SWAP_AT");
  const char* name = std::getenv("QZ_SWAP_NAME");
  const char* target = std::getenv("QZ_SWAP_TARGET");
  if (swapped || at == nullptr || name == nullptr || target == nullptr) return;
  const bool reading = (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0;
  const bool writing = (flags & O_ACCMODE) == O_WRONLY;
  const bool onRead = std::strcmp(setting("QZ_SWAP_ON", "write"), "read") == 0;
  if (!(onRead ? reading : writing) || std::strcmp(path, at) != 0) return;
  swapped = true;
  changeName(name, target);
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int forward(const char* symbol, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, symbol));
  return real(path, flags, mode);
}

int forward(const char* symbol, int directory, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<OpenAtCall>(dlsym(RTLD_NEXT, symbol));
  return real(directory, path, flags, mode);
}

}  // namespace

// The C library declares these four with parameter names of the kind
// reserved to it (__fd, __file, __oflag), which code outside it must not
// take: the definitions keep plain names.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names as above
extern "C" int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenOpening(path, flags);
  return forward("openat", directory, path, flags, mode);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names as above
extern "C" int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenOpening(path, flags);
  return forward("openat64", directory, path, flags, mode);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names as above
extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenOpening(path, flags);
  return forward("open", path, flags, mode);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names as above
extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  swapWhenOpening(path, flags);
  return forward("open64", path, flags, mode);
}
