#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the command-line host, and renders the demo:
# the demo signal through every factory preset, a plot and a picture of the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
TAV_PACKAGES=minimal tools/bootstrap.sh
tools/build.sh
out=${1:-tavl-demo}
build/cli/tavl demo "$out" --force
echo "Demo written to $out/"
