#!/usr/bin/env bash
# Builds the Debian package, installs it into a temporary root and starts the installed
# program: --version, and an unattended start that must use the user's data folder.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/pkg/*.deb)
dpkg-deb -x "$deb" "$tmp/root"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6sql6-mysql; do
  [[ $depends == *"$needed"* ]] || { echo "missing dependency $needed"; exit 1; }
done
for file in usr/bin/shopmod usr/share/applications/shopmod.desktop \
  usr/share/icons/hicolor/scalable/apps/shopmod.svg usr/share/shopmod/db/dbschema.sql \
  usr/share/doc/shopmod/copyright usr/share/doc/shopmod/changelog.gz; do
  [ -e "$tmp/root/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The shop-side test stand-ins must never reach a merchant's machine.
[ ! -e "$tmp/root/usr/share/shopmod/shop" ] || { echo "test stand-ins installed"; exit 1; }
if readelf -S "$tmp/root/usr/bin/shopmod" | grep -q '\.debug_info'; then
  echo "the installed program carries debug information"
  exit 1
fi

version=$("$tmp/root/usr/bin/shopmod" --version)
echo "$version"
[[ $version == "shopmod "* ]] || { echo "unexpected version text"; exit 1; }

# Installed, the program keeps its data in the user's folder, filled with the schema scripts.
mkdir -p "$tmp/home"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u SHOPMOD_HOME -u XDG_DATA_HOME \
  HOME="$tmp/home" SHOPMOD_REGISTRY="$tmp/home/registry.ini" \
  "$tmp/root/usr/bin/shopmod" -AUTO 2>"$tmp/auto.err" || status=$?
data="$tmp/home/.local/share/ShopMod"
[ "$status" -eq 2 ] || { echo "status $status"; cat "$tmp/auto.err"; exit 1; }
[ -f "$data/db/dbschema.sql" ] || { echo "schema scripts not copied"; exit 1; }
[ -f "$data/ShopMod.log" ] || { echo "no log in the data folder"; exit 1; }
[ ! -e "$tmp/root/usr/bin/ShopMod.log" ] || { echo "log written beside the executable"; exit 1; }
echo "package test passed"
