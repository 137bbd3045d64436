// Runs a test in a chosen character encoding (LC_CTYPE), whatever LANG the
// machine has, and puts the one before back at the end. The build makes
// de_DE.ISO-8859-1 for the tests (test_locales.cpp); a test whose locale is
// missing all the same, or whose encoding the C library cannot convert (its
// gconv module missing, as in a cross sysroot), skips and says which.
#pragma once

#include <iconv.h>
#include <langinfo.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "support/emulation.h"

namespace qz {

constexpr const char* utf8Locale = "C.UTF-8";
constexpr const char* latin1Locale = "de_DE.ISO-8859-1";

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    if (std::setlocale(LC_CTYPE, name) == nullptr) {
      missing_ = missingLocaleCause(name);
      return;
    }
    const std::string codeset = nl_langinfo(CODESET);
    iconv_t converter = iconv_open("WCHAR_T", codeset.c_str());
    // iconv_open fails with the handle whose bits are all ones, (iconv_t)-1.
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
      missing_ = std::string("locale ") + name + ": the C library has no converter for " + codeset;
    } else {
      iconv_close(converter);
    }
  }
  ~LocaleScope() { std::setlocale(LC_CTYPE, before_.c_str()); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

  bool available() const { return missing_.empty(); }
  // What the machine lacks for this locale; empty when it is available.
  const std::string& missing() const { return missing_; }

 private:
  // The locale files are compiled in the byte order of the machine that
  // made them: this one's, or the build's localedef for the tests' own.
  static std::string missingLocaleCause(const char* name) {
    const std::string locale = std::string("locale ") + name;
    if (underEmulator() && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
      return locale +
             ": a big-endian C library under the emulator cannot read the locale "
             "files of this machine, which are in its own byte order";
    }
    if (std::string(name) == latin1Locale) {
      return locale + " is missing: the build makes it with localedef, which needs the locale " +
             "sources of the package locales; its warning tells what failed";
    }
    return locale + " is missing from this system";
  }

  std::string before_;
  std::string missing_;
};

// In a test body: switches to `name` for the rest of the scope, or skips.
#define USE_LOCALE(name)               \
  const LocaleScope localeScope(name); \
  if (!localeScope.available()) GTEST_SKIP() << localeScope.missing()

// In a test body: skips unless `name` is available, leaving the locale as it
// is (for a test whose programs run in it).
#define SKIP_WITHOUT_LOCALE(name)                                                \
  if (const std::string missing = LocaleScope(name).missing(); !missing.empty()) \
  GTEST_SKIP() << missing

}  // namespace qz
