#!/usr/bin/env bash
# Builds the gauge modules for the 32-bit targets: build/linux-i386/bin/*.so,
# build/windows-i686/bin/*.dll (the DLLs are what the host simulator loads) and the same DLLs in the
# Microsoft ABI, build/windows-msvc/bin/*.dll; draws the preview sheets of both gauges from the
# DLLs, with the Windows preview under Wine, as the recipe beside each gauge's source says, into
# preview/ (git-ignored); and writes the release archive, printing its path.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
for preset in linux-i386 windows-i686 windows-msvc; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
mkdir -p preview
windows=build/windows-i686
for gauge in quadrant ammeter; do
  tools/wine-run.sh "$PWD/$windows/wineprefix" "$windows/bin/gauge_preview.exe" \
    sheet "$windows/bin/${gauge}_gauge.dll" --recipe "$PWD/$gauge/preview_sheet.txt" --out "$PWD/preview/${gauge}_gauge.png"
  echo "preview/${gauge}_gauge.png"
done
cmake --build --preset windows-i686 --target package >/dev/null
ls "$windows"/release/twin-engine-gauges-*-win32.zip
