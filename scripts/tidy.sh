#!/usr/bin/env bash
# clang-tidy (.clang-tidy at the top) over Mirava's C++ sources, with the compile commands of a
# build folder. By default only the product sources (src/, tools/) that changed: against the
# merge base with main on a branch, or what the last commit brought when main itself is checked
# out (in CI, the last merge); a changed header brings in the source file of the same name, and
# uncommitted changes count too. That keeps it within about a minute on two cores; a test file
# alone takes several seconds. With --all, every source of the build, tests and benchmarks too.
# GCC-only warning options in the compile commands are not clang's business here.
#
#   scripts/tidy.sh BUILD_DIR [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/tidy.sh BUILD_DIR [--all]}
scope=${2:-changed}
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "tidy: no $database; configure that build first" >&2; exit 2; }

# Every source file the build compiles, relative to the top of the tree.
mapfile -t compiled < <(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' "$database" |
  sed "s|^$PWD/||" | grep -E '^(src|tools|tests|bench)/.*\.cpp$' | sort -u)

if [ "$scope" = "--all" ]; then
  files=("${compiled[@]}")
else
  if [ "$(git rev-parse HEAD)" = "$(git rev-parse main 2>/dev/null || true)" ]; then
    base=$(git rev-parse HEAD~1 2>/dev/null || git rev-parse HEAD)
  else
    base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
  fi
  mapfile -t changed < <({ git diff --name-only --diff-filter=d "$base" -- src tools
                           git ls-files --others --exclude-standard -- src tools; } |
                         grep -E '\.(cpp|h)$' | sed 's|\.h$|.cpp|' | sort -u)
  files=()
  for file in "${changed[@]}"; do
    printf '%s\n' "${compiled[@]}" | grep -qxF "$file" && files+=("$file")
  done
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no changed product sources"
  exit 0
fi
echo "tidy: ${#files[@]} source files"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option
