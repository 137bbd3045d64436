// Runs a test in a chosen character encoding (LC_CTYPE), whatever LANG the
// machine has, and puts the one before back at the end. The build makes
// de_DE.ISO-8859-1 for the tests (test_locales.cpp); a test whose locale is
// missing all the same skips and says why.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

constexpr const char* utf8Locale = "C.UTF-8";
constexpr const char* latin1Locale = "de_DE.ISO-8859-1";

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_CTYPE, before_.c_str()); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

  bool available() const { return available_; }

 private:
  std::string before_;
  bool available_ = false;
};

// Why a test skips when the locale `name` is not there.
inline std::string missingLocale(const std::string& name) {
  return "locale " + name + " is missing: the build makes " + latin1Locale +
         " with localedef, which needs the locale sources of the package locales; its "
         "warning tells what failed";
}

// In a test body: switches to `name` for the rest of the scope, or skips.
#define USE_LOCALE(name)                    \
  const LocaleScope localeScope(name);      \
  if (!localeScope.available()) GTEST_SKIP() << missingLocale(name)
