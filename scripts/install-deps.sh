#!/usr/bin/env bash
# Installs what building and testing Quilvane needs, skipping what is already there.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev libgl1-mesa-dev fontconfig fonts-dejavu-core fonts-dejavu-extra libdsk-utils cpmtools zmakebas z80dasm xvfb xauth
          clang clang-format libclang-rt-14-dev zlib1g-dev libarchive-dev libzstd-dev zip gzip mame-tools
          desktop-file-utils appstream shared-mime-info libglib2.0-bin libxml2-utils man-db dpkg-dev file lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q || true
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
