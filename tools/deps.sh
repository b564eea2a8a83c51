#!/usr/bin/env bash
# Installs every Debian package that building, running and testing TolvaneQuote needs.
# This is the one list: add a package here, in its group, when code starts to need it.
# Does nothing when everything is already installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config lld
  # Qt 6 and the platform layers
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  qtkeychain-qt6-dev
  # the web window's browser engine (loaded only when a web window opens)
  qt6-webengine-dev
  # OpenSSL: TLS of the e-mail alerts and the secure internet kit, the base64 reference coder of
  # the benchmarks; NTLM for the e-mail alerts' SMTP AUTH NTLM
  libssl-dev libntlm0-dev
  # the system's trusted certificates, which TLS verification reads at run time (a package
  # installed without its recommendations does not bring them); it also brings the openssl
  # tool the TLS tests make their certificates with
  ca-certificates openssl
  # sound playback of alerts and sound choosers (shared helpers)
  qt6-multimedia-dev
  dbus
  # MIDI output of the time-and-sales tones (RtMidi over ALSA or JACK)
  librtmidi-dev
  # ALSA itself: the tones plug-in frees its configuration as it is unloaded
  libasound2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the print tests read the PDF files they print (pdfinfo, pdftotext)
  poppler-utils
  # the log-in benchmark counts its thread's instructions when run under callgrind (its header)
  valgrind
  libquantlib0-dev
  # the fuzz preset: clang with the libFuzzer runtime
  clang-14 libclang-rt-14-dev
  # the formula engine's D-Bus test calls it with gdbus
  libglib2.0-bin
  # a display for running the program on a headless machine
  xvfb xauth
  # a window manager and typed keys for the tests that use the program as a user would
  openbox xdotool
  # real servers the network tests start on 127.0.0.1
  nginx python3-pyftpdlib python3-aiosmtpd dovecot-pop3d inn2
  openbsd-inetd inetutils-telnetd rsh-server
  # the secure internet kit and the publish/subscribe store: FTP(S) and HTTP(S) through libcurl
  # (OpenSSL flavour), an FTPS-capable FTP server for their tests, and ImageMagick to check
  # exported pictures
  libcurl4-openssl-dev pure-ftpd imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# inn2's own configuration step fails on a host without a domain name; give it one and finish.
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
  if [ -f /etc/news/inn.conf ] && ! grep -q '^domain:' /etc/news/inn.conf; then
    echo 'domain: example.test' | $SUDO tee -a /etc/news/inn.conf >/dev/null
  fi
  $SUDO dpkg --configure -a
}
# Installing a server must not leave it running on the machine's standard ports.
for svc in nginx dovecot inn2 openbsd-inetd pure-ftpd; do
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
