#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when every package is
# already present it only asks dpkg and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libayatana-appindicator3-dev libnotify-dev
  libx11-dev libxtst-dev libxrandr-dev libxcomposite-dev libxext-dev libpng-dev
  libxcb-randr0-dev libxcb-composite0-dev libxcb-shm0-dev
  libatspi2.0-dev at-spi2-core libtesseract-dev tesseract-ocr-eng libturbojpeg0-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libbrotli-dev libsqlite3-dev sqlite3 libicu-dev libpcre2-dev
  libxcb-xtest0-dev xclip curl xdg-utils openbox
  libgtest-dev libgmock-dev libbenchmark-dev locales
  xvfb xauth dbus dbus-x11 xdotool x11-utils
  # A terminal without a copy chord, for the selected-text capture over a terminal.
  xterm
  openbox xcompmgr x11-xserver-utils
  chromium
  # The end-to-end harness: a window manager that sets EWMH, a compositing manager, and xwd for
  # window screenshots, xmodmap for the letters its typing needs, and Python's AT-SPI binding to
  # read the product's menu bar.
  openbox xcompmgr x11-apps x11-xserver-utils python3-gi gir1.2-atspi-2.0
)
# The machine's Node.js may come with its own npm; only a machine without node gets Debian's.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
