#!/usr/bin/env bash
# After the set-up, no Firebird system service that the set-up installed is enabled or running:
# at the next boot it would answer on localhost, where the program goes first, without the
# program's account. One that was there before the set-up is the administrator's and is left.
set -euo pipefail
marker=/var/lib/vuzeda/system-server-installed-by-setup
if [ ! -e "$marker" ]; then
  echo "the server package was not installed by the set-up; nothing to check"
  echo "1 passed, 0 failed"
  exit 0
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
[ ! -e /etc/systemd/system/multi-user.target.wants/firebird3.0.service ] || fail "systemd service enabled"
if ls /etc/rc[2-5].d/S*firebird3.0 >/dev/null 2>&1; then fail "init script enabled"; fi
if [ -d /run/systemd/system ] && systemctl is-active --quiet firebird3.0; then fail "service running"; fi
# The system server's own configuration is the one a service would start with.
for pid in $(pgrep -x firebird || true) $(pgrep -x fbguard || true); do
  if ! tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -q '^FIREBIRD='; then
    fail "a system Firebird server runs (pid $pid)"
  fi
done
echo "1 passed, 0 failed"
