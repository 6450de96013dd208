#!/bin/bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++                        # build; g++ for the host tree
  g++-mingw-w64-x86-64 g++-mingw-w64-i686      # cross compilers and binutils
  googletest                                   # GoogleTest sources, built per toolchain
  clang                                        # libFuzzer targets
  wine64                                       # runs the x64 Windows tests
  xvfb xauth                                   # a display for windows
  x11-apps imagemagick                         # screenshots of windows in tests
  fonts-wqy-microhei                           # Chinese texts in dialogs
  libcairo2-dev pkg-config                     # imfrender: journal pages to PNG and PDF
  iproute2 util-linux                          # private network namespaces for network tests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
