#!/bin/bash
# Builds the three trees and runs all their tests:
#   host   portable code under AddressSanitizer/UndefinedBehaviorSanitizer, fuzz runs
#   win32  i386 deliverables, checked statically (this kernel cannot run them)
#   win64  x64 deliverables, image checks, and the test programs under Wine;
#          tests labelled "network" run again inside a private network
#          namespace, where only the loopback interface exists.
# Host tests labelled "win64-journals" read journals that win64 tests
# record (imfrender's pixel tests): they run last.
set -uo pipefail
cd "$(dirname "$0")/.."

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0

build() {
  cmake --preset "$1" >"$logs/configure-$1.log" 2>&1 || { cat "$logs/configure-$1.log"; return 1; }
  cmake --build --preset "$1"
}

run_ctest() {  # log-name ctest-arguments...
  local name=$1
  shift
  ctest "$@" 2>&1 | tee "$logs/ctest-$name.log"
  return "${PIPESTATUS[0]}"
}

root=$PWD

stop_rig() {  # absolute rig-dir: ends its wineserver (with every Wine process) and its Xvfb
  [ -d "$1" ] || return 0
  WINEPREFIX="$1/prefix" wineserver -k 2>/dev/null || true
  if [ -s "$1/xvfb.pid" ]; then kill "$(cat "$1/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$1/xvfb.pid"
}

stop_all_rigs() {  # every rig of the win64 tree (some tests keep a prefix of their own)
  local rig
  for rig in "$root"/build/win64/wine*/; do stop_rig "${rig%/}"; done
}

# Processes this checkout's rigs started and left running: every Wine
# process, wineserver and Xvfb of a rig carries the rig's WINEPREFIX, which
# lies inside this tree.
own_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    if tr '\0' '\n' 2>/dev/null <"$environ" | grep -q "^WINEPREFIX=$root/build/"; then
      echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
    fi
  done
}

# The run must leave nothing behind: a machine that runs the tests many times
# would otherwise collect servers, displays and namespaces.
check_nothing_left() {
  local left
  for _ in $(seq 50); do
    left=$(own_processes)
    [ -z "$left" ] && return 0
    sleep 0.2
  done
  echo "processes left behind by the test run:"
  echo "$left"
  echo "$left" | while read -r pid _; do kill -9 "$pid" 2>/dev/null; done
  return 1
}

for preset in host win32 win64; do
  echo "=== $preset"
  if ! build "$preset"; then
    echo "build of $preset failed"
    status=1
    continue
  fi
  if [ "$preset" = win64 ]; then
    # A server left from an earlier run may hold a display that is gone.
    stop_rig "$root/build/win64/wine"
    run_ctest win64 --preset win64 -LE network || status=1
    network_tests=$(ctest --preset win64 -N -L network | grep -c 'Test *#')
    stop_all_rigs
    if [ "$network_tests" -gt 0 ]; then
      # Only "lo" exists in the namespace; multicast is routed to it. Wine
      # gets a prefix of its own there: its wineserver owns the sockets and
      # must start inside the namespace.
      unshare -n bash -c '
        ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo &&
        PACKAGE_PRIVATE_NETWORK=1 WINE_RIG_DIR="$0/build/win64/wine-netns" \
          ctest --preset win64 -L network' "$root" 2>&1 | tee "$logs/ctest-network.log"
      [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
      stop_all_rigs
    fi
  elif [ "$preset" = host ]; then
    run_ctest host --preset host -LE win64-journals || status=1
  else
    run_ctest "$preset" --preset "$preset" || status=1
  fi
done

echo "=== host, on the journals of the win64 tree"
run_ctest host-journals --preset host -L win64-journals || status=1

stop_all_rigs
if ! check_nothing_left; then
  echo "the test run left processes behind (stopped now)"
  status=1
fi

# One line over all trees.
passed=0 failed=0
for log in "$logs"/ctest-*.log; do
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1) || continue
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
done
echo "tests: $passed passed, $failed failed"
exit "$status"
