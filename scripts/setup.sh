#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Runs apt-get only when something is missing, so repeated builds stay fast.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-l10n-tools qt6-tools-dev qt6-translations-l10n libjpeg62-turbo-dev libpng-dev zlib1g-dev libsqlite3-dev libcanberra-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
  nginx-light tinyproxy imagemagick netpbm giflib-tools libtiff-tools libjpeg-turbo-progs
  xvfb x11-apps xauth xdotool clang libclang-rt-dev curl hyperfine jq
  libssl-dev openssl apache2 poppler-utils dpkg-dev desktop-file-utils
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  dbus python3-dbus python3-gi
  gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-ugly gstreamer1.0-plugins-good
  gstreamer1.0-plugins-base gstreamer1.0-plugins-bad iproute2
  libcurl4-openssl-dev openssh-server openssh-client vsftpd python3-astral
  scdoc mandoc bash-completion appstream lintian systemd librsvg2-bin
  weston qt6-wayland at-spi2-core gir1.2-atspi-2.0
  libmicrohttpd-dev libgnutls28-dev chromium apache2-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
