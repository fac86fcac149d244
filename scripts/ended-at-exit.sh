# shellcheck shell=bash
# Sourced by the scripts that start programs of their own. Defines `work` (a temporary folder),
# `pids` (what was started; each is ended at exit, the last started first) and `leftovers` (paths
# outside `work` to remove at exit).

work=$(mktemp -d)
pids=()
leftovers=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work" "${leftovers[@]}"
}
trap cleanup EXIT
