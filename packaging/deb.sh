#!/usr/bin/env bash
# Builds the Debian package as a distribution would: a Release build with
# the compiler and linker flags of dpkg-buildflags (fortify, stack
# protector, relro, bindnow), no tests, then CPack. Run it from anywhere;
# SOURCE_DATE_EPOCH, when set, fixes every date in the package, so that two
# builds of one commit give the same bytes.
# Usage: packaging/deb.sh BUILD_DIRECTORY
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: packaging/deb.sh BUILD_DIRECTORY}
cd "$source_dir"  # dpkg-buildflags maps this folder to "." in the binaries

# What it runs: dpkg-buildflags, and CPack's Debian generator, which runs
# file and dpkg-shlibdeps for the package's dependencies.
"$source_dir/setup.sh" --check cmake ninja-build g++ dpkg-dev file

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags=$(dpkg-buildflags --export=sh)
eval "$flags"
# CMake reads CXXFLAGS and LDFLAGS but not CPPFLAGS, which holds the fortify.
# shellcheck disable=SC2153 # CPPFLAGS comes from the eval above
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack >/dev/null)
ls "$build"/qzconvert_*.deb
