#!/usr/bin/env bash
# Makes the virtual camera that Linux programs see Mirava through: installs v4l2loopback, asks
# for one device labelled "Mirava Camera" now and at every boot, and prints the device.
# Run with sudo. Running it again changes nothing that is already right.
#
#   sudo scripts/setup-virtual-camera.sh            set up
#   scripts/setup-virtual-camera.sh --dry-run       print what it would do, change nothing
set -euo pipefail

readonly LABEL="Mirava Camera"
readonly OPTIONS="devices=1 card_label=\"$LABEL\" exclusive_caps=1 max_buffers=2"
readonly MODPROBE_CONF=/etc/modprobe.d/mirava-v4l2loopback.conf
readonly MODULES_LOAD_CONF=/etc/modules-load.d/mirava-v4l2loopback.conf
readonly PACKAGES=(v4l2loopback-dkms v4l2loopback-utils)

dry_run=0
case "${1:-}" in
  --dry-run) dry_run=1 ;;
  "") ;;
  -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "setup-virtual-camera: unknown option: $1 (try --help)" >&2; exit 2 ;;
esac

say() { echo "setup-virtual-camera: $*"; }

# Runs a command, or in a dry run shows it.
run() {
  if [ "$dry_run" -eq 1 ]; then
    echo "would run: $*"
  else
    "$@"
  fi
}

# Writes a file unless it already holds exactly that text.
write_file() {
  local path=$1 text=$2
  if [ -f "$path" ] && [ "$(cat "$path")" = "$text" ]; then
    say "$path is already set"
  elif [ "$dry_run" -eq 1 ]; then
    echo "would write $path:"
    echo "    ${text//$'\n'/$'\n'    }"
  else
    printf '%s\n' "$text" > "$path"
    say "wrote $path"
  fi
}

# The /dev node of the loopback device with our label, if the module made one.
mirava_device() {
  local entry
  for entry in /sys/class/video4linux/video*; do
    if [ -f "$entry/max_openers" ] && [ "$(cat "$entry/name" 2>/dev/null)" = "$LABEL" ]; then
      echo "/dev/${entry##*/}"
      return 0
    fi
  done
  return 1
}

explain_build_failure() {
  cat >&2 <<TEXT
setup-virtual-camera: the v4l2loopback module could not be built or loaded.
  - Kernel headers: the module is built for the running kernel ($(uname -r)) and needs its
    headers: sudo apt-get install linux-headers-$(uname -r), then run this script again.
  - Secure Boot: a module built on this machine must be signed with a key the firmware trusts.
    Either enrol the DKMS key (sudo mokutil --import /var/lib/dkms/mok.pub, reboot, and confirm
    in the blue MOK screen) or turn Secure Boot off in the firmware settings.
  - See 'sudo dmesg | tail' and 'dkms status' for the reason the kernel gave.
Mirava works without it; only the virtual camera is missing.
TEXT
}

if [ "$dry_run" -eq 0 ] && [ "$(id -u)" -ne 0 ]; then
  echo "setup-virtual-camera: run it as root: sudo $0" >&2
  exit 1
fi

# 1. The packages, and the headers DKMS builds the module against when Debian has them.
missing=()
for package in "${PACKAGES[@]}" "linux-headers-$(uname -r)"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [[ " ${missing[*]} " == *" linux-headers-"* ]] &&
     ! apt-cache show "linux-headers-$(uname -r)" >/dev/null 2>&1; then
    say "no package linux-headers-$(uname -r); DKMS needs the running kernel's headers"
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | grep -v '^linux-headers-')
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  run apt-get update -qq
  if ! run env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"; then
    explain_build_failure
    exit 1
  fi
else
  say "packages already installed"
fi

# 2. The options, and loading at boot.
write_file "$MODPROBE_CONF" "options v4l2loopback $OPTIONS"
write_file "$MODULES_LOAD_CONF" "v4l2loopback"

# 3. Load it now.
if device=$(mirava_device); then
  say "$LABEL is ready: $device"
  exit 0
fi
if [ "$dry_run" -eq 1 ]; then
  echo "would run: modprobe v4l2loopback (reading $MODPROBE_CONF)"
  echo "would print the device labelled \"$LABEL\""
  exit 0
fi
if lsmod | grep -q '^v4l2loopback '; then
  # Loaded earlier with other options: add our device where the driver can, else reload it.
  if command -v v4l2loopback-ctl >/dev/null && v4l2loopback-ctl add -n "$LABEL" -x 1 -b 2 >/dev/null 2>&1; then
    :
  elif ! modprobe -r v4l2loopback; then
    say "v4l2loopback is loaded with other options and in use; close the programs using its" \
        "devices and run this script again, or reboot" >&2
    exit 1
  fi
fi
if ! mirava_device >/dev/null && ! modprobe v4l2loopback; then
  explain_build_failure
  exit 1
fi
if device=$(mirava_device); then
  say "$LABEL is ready: $device"
else
  say "v4l2loopback is loaded but no device is labelled \"$LABEL\"; see 'v4l2-ctl --list-devices'" >&2
  exit 1
fi
