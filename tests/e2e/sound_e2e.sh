#!/usr/bin/env bash
# Sound start-up on a silent device: a malformed effect is refused with one
# line and the game runs on; a missing effect ends the program.
source "$(dirname "$0")/lib.sh"
e2e_init

# Own wav/ folders (real copies) beside own copies of the client, so single files can be broken.
mkdir -p "$RUN/badwav/wav" "$RUN/nowav/wav"
e2e_own_binary badwav >/dev/null
e2e_own_binary nowav >/dev/null
cp "$SW_BUILD"/wav/*.wav "$RUN/badwav/wav/"
cp "$SW_BUILD"/wav/*.wav "$RUN/nowav/wav/"
head -c 30 "$SW_BUILD/wav/jump.wav" >"$RUN/badwav/wav/jump.wav"      # cut inside the header
printf 'RIFF\377\377\377\377WAVEjunk' >"$RUN/badwav/wav/pin.wav"      # lying sizes
rm "$RUN/nowav/wav/intro.wav"

e2e_client badwav
e2e_wait_log "$RUN/badwav/client.log" "^Refused sound $RUN/badwav/wav/pin\.wav" 10 || fail "no refusal line for pin.wav"
grep -q "^Refused sound $RUN/badwav/wav/jump\.wav" "$RUN/badwav/client.log" || fail "no refusal line for jump.wav"
[ "$(grep -c '^Refused sound' "$RUN/badwav/client.log")" = 2 ] || fail "other sounds refused"
grep -q 'Could not open sound device' "$RUN/badwav/client.log" && fail "the silent device did not open"
sleep 1
kill -0 "$PID_badwav" 2>/dev/null || fail "the client ended after a malformed sound"
e2e_close badwav
[ "$RC_badwav" = 0 ] || fail "close gave status $RC_badwav"

e2e_client_nowindow nowav
[ "$RC_nowav" = 1 ] || fail "a missing sound gave status $RC_nowav"
grep -qx "Could not load sound $RUN/nowav/wav/intro.wav" "$RUN/nowav/client.log" || fail "no message for the missing sound"

pass
