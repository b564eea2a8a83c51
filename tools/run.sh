#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated data service on 127.0.0.1 and then
# the program on its home folder, logged on to the built-in simulated market.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default >/dev/null
# Only the program, its plug-ins and the simulated servers: tools/test.sh builds the tests.
cmake --build --preset default --target tq_program
export TOLVANEQUOTE_HOME="${TOLVANEQUOTE_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/TolvaneQuote}"
mkdir -p "$TOLVANEQUOTE_HOME"
sim_pid=""
if [ -x build/bin/tq-dataservice-sim ]; then
  build/bin/tq-dataservice-sim --listen 127.0.0.1 &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true' EXIT
fi
# The room directory server the broadcast room windows register and list rooms with.
room_pid=""
if [ -x build/bin/tq-room-directory ]; then
  build/bin/tq-room-directory --listen 127.0.0.1 &
  room_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; [ -n "$room_pid" ] && kill "$room_pid" 2>/dev/null || true' EXIT
fi
build/bin/TolvaneQuote "$@"
