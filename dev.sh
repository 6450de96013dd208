#!/bin/bash
# The project's two commands; each installs what is missing and builds what
# is needed first.
#   ./dev.sh demo   build the package and show its deliverables
#   ./dev.sh test   build everything and run every test
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  demo) cmake/install-deps.sh && exec cmake/demo.sh ;;
  test) cmake/install-deps.sh && exec cmake/run-tests.sh ;;
  *) echo "usage: ./dev.sh demo|test" >&2; exit 2 ;;
esac
