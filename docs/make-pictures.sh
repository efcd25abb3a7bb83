#!/usr/bin/env bash
# Renders Tagloom's windows to PNG files in docs/, from real runs of the
# windows on Qt's offscreen platform (no display needed):
#   docs/window-build.png   the main window, page BUILD, as it starts
#   docs/window-config.png  the main window, page CONFIG
#   docs/about.png          the About window
# each in English, and again in Japanese in docs/ja/ (a Japanese locale).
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
# The English window, whatever the locale of the machine that renders it.
export LC_ALL=C.UTF-8 LANGUAGE=

mkdir "$work/main" "$work/about"
cp "$build/bin/tagloom-pictures" "$work/main/Tagloom"
cp "$build/bin/tagloom-about-picture" "$work/about/Tagloom"
"$work/main/Tagloom" "$root/docs"
"$work/about/Tagloom" "$root/docs"
mkdir -p "$root/docs/ja"
rm -f "$work"/main/Tagloom.ini "$work"/about/Tagloom.ini
LC_ALL=ja_JP.UTF-8 "$work/main/Tagloom" "$root/docs/ja"
LC_ALL=ja_JP.UTF-8 "$work/about/Tagloom" "$root/docs/ja"
ls -l "$root"/docs/*.png "$root"/docs/ja/*.png
