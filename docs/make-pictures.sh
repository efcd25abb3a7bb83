#!/usr/bin/env bash
# Renders Tagloom's windows to PNG files in docs/, from real runs of the
# windows on Qt's offscreen platform (no display needed):
#   docs/window-build.png   the main window, page BUILD, as it starts
#   docs/window-config.png  the main window, page CONFIG
#   docs/about.png          the About window
# Usage: docs/make-pictures.sh [BUILD_DIR]   (default: build; built as needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j 4 --target tagloom-pictures tagloom-about-picture

# Each tool runs as a copy named Tagloom in a folder of its own: the windows
# then show the program's own name, and the settings file they read and write
# is a fresh one there, so the pictures show the windows' start state.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

mkdir "$work/main" "$work/about"
cp "$build/bin/tagloom-pictures" "$work/main/Tagloom"
cp "$build/bin/tagloom-about-picture" "$work/about/Tagloom"
"$work/main/Tagloom" "$root/docs"
"$work/about/Tagloom" "$root/docs"
ls -l "$root"/docs/*.png
