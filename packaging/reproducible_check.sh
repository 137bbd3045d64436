#!/usr/bin/env bash
# Builds the Debian package twice, from two copies of the source tree in
# folders of different names and depths, with one SOURCE_DATE_EPOCH (the
# last commit's unless set), and fails unless both are the same bytes.
# Usage: packaging/reproducible_check.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}

packages=()
for copy in one/qz second-source-folder; do
  mkdir -p "$scratch/$copy"
  (cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$scratch/$copy")
  packages+=("$("$scratch/$copy/packaging/deb.sh" "$scratch/$copy/build" | tail -n 1)")
done
if ! cmp "${packages[@]}"; then
  echo "reproducibility check: the two packages differ" >&2
  exit 1
fi
echo "reproducible: $(sha256sum "${packages[0]}" | cut -d' ' -f1) $(basename "${packages[0]}")"
