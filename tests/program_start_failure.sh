#!/bin/sh
# The built program where it cannot show itself: with a video driver SDL cannot start, and with
# no display at all, it logs the reason once and exits 1; a driver that shows nothing serves
# when asked for by name, as the tests and tools ask for it.
program="$1"
out=$(SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy "$program" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
# One line: SDL's log prefix, the demo's text, then SDL's own reason, which names the driver.
[ "$(echo "$out" | wc -l)" -eq 1 ] || { echo "expected exactly one line of output"; exit 1; }
echo "$out" | grep -Eq "^ERROR: Couldn't initialize SDL2 : .*no-such-driver" ||
  { echo "not the expected log message"; exit 1; }

# No display, as over SSH: SDL falls back on its offscreen driver, and the demo says so.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$program" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 1 ] || { echo "no display: expected exit status 1, got $status"; exit 1; }
[ "$(echo "$out" | grep -c '^ERROR: ')" -eq 1 ] &&
  echo "$out" | grep -Eq "^ERROR: Couldn't find a display to show the demo on : .*(offscreen|dummy)" ||
  { echo "no display: not the expected log message"; exit 1; }

SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy "$program" &
pid=$!
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "with SDL_VIDEODRIVER=dummy the demo should run"; exit 1; }
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || { echo "with SDL_VIDEODRIVER=dummy: expected 143 after SIGTERM, got $status"; exit 1; }
