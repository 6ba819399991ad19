#!/usr/bin/env bash
# Runs a test inside a fresh network namespace with only loopback up, so
# nothing it starts can reach another address. Where namespaces cannot be
# made (not root), the test runs as it is: it only uses 127.0.0.1 anyway.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
