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
  locales                                      # zh_CN.UTF-8 for Wine (below)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The tests run Wine under zh_CN.UTF-8. Without that locale on the machine
# Wine still uses code page 936, but cannot create or open files whose names
# are Chinese. Only this one locale is generated, once.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "Generating the zh_CN.UTF-8 locale"
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen --keep-existing >/dev/null
fi
