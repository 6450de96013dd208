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
    # Images only: the shipped INI files lie beside them.
    case "${image,,}" in
      *.dll | *.exe) ;;
      *)
        printf '\n  %s  (%s bytes, shipped beside the images)\n' "$(basename "$image")" \
          "$(stat -c %s "$image")"
        continue
        ;;
    esac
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

# The print path: the document script is played through the graphics engine
# stand-in and the recording driver; the journal goes through our spooler
# host to the print processor JPPROC03, the player in JSPOOL03 and the
# renderer stand-in RENDER03. Everything lands in out/.
mkdir -p out
script=tools/ddiplay/scripts/pages-25.ddi
[ -f tools/ddiplay/scripts/sample-document.ddi ] && script=tools/ddiplay/scripts/sample-document.ddi
# The devmode's road: the package's printer is installed in the prefix as
# the installer does it (UISHIM03 as its configuration file, the model file
# and the cores beside it); devroad asks it for its default devmode through
# DocumentProperties, chooses the settings below, hands them back and takes
# the devmode UISHIM03's create-DC-pre event hands out, with the
# device-module information block. The document is recorded with it.
echo
echo "Asking the printer for the document's devmode (out/devmode.dev):"
cmake/wine-run.sh build/win64/wine build/win64/bin/devroad.exe --install \
  --dpi 600 --color --portrait --copies 2 out/devmode.dev
echo
echo "Printing $script through the print path (out/):"
WINE_RIG_OVERRIDES=spoolss=n cmake/wine-run.sh build/win64/wine build/win64/bin/spoolhost.exe \
  --devmode out/devmode.dev "$script" out
# The tests share this prefix: the printer goes again.
cmake/wine-run.sh build/win64/wine build/win64/bin/devroad.exe --uninstall
WINEPREFIX="$PWD/build/win64/wine/prefix" wineserver -k 2>/dev/null || true
[ -s build/win64/wine/xvfb.pid ] && kill "$(cat build/win64/wine/xvfb.pid)" 2>/dev/null || true
rm -f build/win64/wine/xvfb.pid
cmake --preset host >/dev/null
cmake --build --preset host --target imfdump imfrender
echo
# The dump is taken whole first: a reader that stops early would end the
# dump with a broken pipe.
journal_dump=$(build/host/bin/imfdump out/journal.imf)
echo "The devmode the journal records (made by UISHIM03 from the printer's settings):"
grep -m1 "devmode," <<<"$journal_dump"
echo
echo "The journal the driver spooled (out/journal.imf), last records:"
tail -n 12 <<<"$journal_dump"
echo
echo "Rendering the printed pages (out/page-N.png at 150 dpi, out/document.pdf):"
rm -f out/page-*.png
build/host/bin/imfrender --dpi 150 --png out/page --pdf out/document.pdf out/journal.imf
ls out/page-*.png out/document.pdf
