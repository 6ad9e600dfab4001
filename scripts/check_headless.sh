#!/usr/bin/env bash
# Fails when one of the given programs links or imports a client library:
# GL, GLFW, X11 or OpenAL. The server and the world and packet tests are headless.
set -uo pipefail
status=0
for bin in "$@"; do
  libs=$(ldd "$bin" 2>/dev/null | grep -Eo 'lib(GL|OpenGL|GLX|glfw|X11|openal)[^ ]*' | sort -u | tr '\n' ' ')
  syms=$(nm -D --undefined-only "$bin" 2>/dev/null | grep -Ec ' (gl[A-Z]|glfw|al[A-Z]|alc[A-Z]|X[A-Z])')
  if [ -n "$libs" ] || [ "$syms" != 0 ]; then
    echo "$(basename "$bin") links client libraries: $libs($syms imported symbols)"
    status=1
  else
    echo "$(basename "$bin"): headless"
  fi
done
exit $status
