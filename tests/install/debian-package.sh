#!/usr/bin/env bash
# Makes the Debian package of the build, as `make deb` does, into a temporary folder and checks
# it: its control fields, its contents, and lintian with no error.
#
# Usage: debian-package.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one package, found: ${debs[*]}"
fi
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mirava ] || fail "package name $(field Package)"
[ "$(field Recommends)" = v4l2loopback-dkms ] || fail "Recommends: $(field Recommends)"
# Computed by dpkg-shlibdeps from the programs, besides the two named by hand.
for dependency in libopencv-core libc6 opencv-data qt6-qpa-plugins; do
  field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done
contents=$(dpkg-deb --contents "$deb")
for file in /usr/bin/mirava-render /usr/share/doc/mirava/copyright \
  /usr/share/doc/mirava/changelog.gz /usr/share/applications/mirava.desktop; do
  grep -q " \.$file\$" <<< "$contents" || fail "$file is not in the package"
done

# Every finding is shown; only errors fail. (Run as root, lintian says it would rather not.)
status=0
lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "package $(basename "$deb") in order"
