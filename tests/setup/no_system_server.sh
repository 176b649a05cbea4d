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
# Nothing answers on the default port of this computer, where the program looks first (the
# tests' private servers take free ports of their own).
if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then fail "a server answers on localhost:3050"; fi
echo "1 passed, 0 failed"
