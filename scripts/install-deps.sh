#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Uses sudo when not root; installs only what is missing.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build g++ ccache pkg-config clang-format
  # tests and benchmarks (clang and its runtime libraries build the fuzz targets)
  clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev espeak-ng
  # publish test servers: nginx with the RTMP module, an SRT listener
  nginx-core libnginx-mod-rtmp srt-tools
  # the browser test of the page: Debian's Chromium driven over the DevTools pipe
  chromium
  # video: capture, codecs, scaling, pictures
  libv4l-dev libx264-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libswresample-dev libyuv-dev libopencv-dev ffmpeg
  # sound
  libasound2-dev libmp3lame-dev libspeexdsp-dev libfftw3-dev
  # text
  libfreetype-dev libfontconfig1-dev libuchardet-dev fonts-noto-cjk fonts-dejavu-core
  # transport, web, stores
  libboost-dev libsrt-gnutls-dev libcurl4-openssl-dev libjsoncpp-dev libmicrohttpd-dev nettle-dev
  libsqlite3-dev libsqlitecpp-dev libtinyxml2-dev
  # desktop
  qt6-base-dev libx11-dev libxtst-dev xvfb xauth
  # screenshots of the windows and the show on a virtual display (scripts/screenshots.sh,
  # scripts/show_under_xvfb.sh, which also writes a resource database with the sqlite3 shell)
  xdotool sqlite3
  # a small tray for the program's tray icon on the virtual display (scripts/show_under_xvfb.sh)
  wmdocker
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# node and npm run the browser test's driver; a machine may have them from elsewhere than Debian
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
