#!/bin/bash
# The main job: builds the package for both architectures and shows what it
# holds, each deliverable with its kind and its export table.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

show() {  # objdump dist-dir
  local objdump=$1 dir=$2
  [ -d "$dir" ] || { echo "  (no deliverables yet)"; return; }
  for image in "$dir"/*; do
    local dump
    dump=$("$objdump" -p "$image")
    local magic subsystem
    magic=$(awk '/^Magic/ {print $3}' <<<"$dump" | tr -d '()')
    subsystem=$(sed -nE 's/^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\((.*)\)/\1/p' <<<"$dump")
    printf '\n  %s  (%s bytes, %s, %s)\n' "$(basename "$image")" \
      "$(stat -c %s "$image")" "$magic" "$subsystem"
    printf '    imports: %s\n' "$(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$dump")"
    local exports
    exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF; next} {t=0}' <<<"$dump")
    if [ -n "$exports" ]; then
      echo "    exports:"
      sed 's/^/      /' <<<"$exports"
    else
      echo "    exports: none"
    fi
  done
}

echo
echo "x64 deliverables (build/win64/dist):"
show x86_64-w64-mingw32-objdump build/win64/dist
echo
echo "i386 deliverables (build/win32/dist):"
show i686-w64-mingw32-objdump build/win32/dist

# The recording driver at work: a document script played through the
# graphics engine stand-in and the driver, and the journal it spooled.
mkdir -p out
script=tools/ddiplay/scripts/reset-between-pages.ddi
[ -f tools/ddiplay/scripts/sample-document.ddi ] && script=tools/ddiplay/scripts/sample-document.ddi
echo
echo "Recording $script through the driver (out/document.imf):"
cmake/wine-run.sh build/win64/wine build/win64/bin/ddiplay.exe "$script" out/document.imf
WINEPREFIX="$PWD/build/win64/wine/prefix" wineserver -k 2>/dev/null || true
[ -s build/win64/wine/xvfb.pid ] && kill "$(cat build/win64/wine/xvfb.pid)" 2>/dev/null || true
rm -f build/win64/wine/xvfb.pid
cmake --preset host >/dev/null
cmake --build --preset host --target imfdump
echo
build/host/bin/imfdump out/document.imf | tail -n 25
