#!/usr/bin/env bash
# Installs, on Debian, what building and testing need: only what is missing,
# and never in a way that removes a package (apt-get simulates the install
# first, and one that would remove anything is refused). Run as root it
# calls apt-get itself, otherwise through sudo; when nothing is missing it
# needs neither.
#   ./setup.sh                      what the README's commands need
#   ./setup.sh PACKAGE...           these packages instead (.ci/run gives its own)
#   ./setup.sh --check PACKAGE...   installs nothing: names those missing, and
#                                   fails if any is (for the scripts that need them)
set -euo pipefail

check_only=
if [[ ${1:-} == --check ]]; then
  check_only=yes
  shift
fi
if (($#)); then
  packages=("$@")
else
  # The build, the tests and their terminals (tmux; xterm and rxvt-unicode
  # on their own X server, typed into with xdotool), the locale sources the
  # build compiles the tests' ISO-8859-1 locale from, luit, the Unicode data
  # that the table of invisible characters is checked against, and
  # bash-completion, which the completions are tried with.
  packages=(cmake ninja-build g++ libgtest-dev tmux xvfb xterm rxvt-unicode xdotool locales luit unicode-data bash-completion)
fi

# Packages that count as present when their command is: luit comes from the
# package luit or, on older systems, from x11-utils, and the two conflict,
# so installing luit beside x11-utils would remove x11-utils.
declare -A command_of=([luit]=luit)

present() {
  local package=$1
  if [[ -n ${command_of[$package]:-} ]]; then
    command -v "${command_of[$package]}" >/dev/null
  else
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
  fi
}

missing=()
for package in "${packages[@]}"; do
  present "$package" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  [[ -n $check_only ]] || echo "setup.sh: nothing to install"
  exit 0
fi
if [[ -n $check_only ]]; then
  echo "setup.sh: missing the packages ${missing[*]}, which \"$0 ${missing[*]}\" installs" >&2
  exit 1
fi

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "setup.sh: installing ${missing[*]} needs root: run this as root, or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q)
install=(install -y --no-install-recommends "${missing[@]}")

echo "setup.sh: installing ${missing[*]}"
"${as_root[@]}" "${apt[@]}" update
removed=$("${apt[@]}" -s "${install[@]}" | sed -n 's/^Remv \([^ ]*\).*/\1/p')
if [[ -n $removed ]]; then
  echo "setup.sh: installing ${missing[*]} would remove ${removed//$'\n'/ }; nothing installed" >&2
  exit 1
fi
"${as_root[@]}" "${apt[@]}" "${install[@]}"
