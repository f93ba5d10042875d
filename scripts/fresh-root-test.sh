#!/usr/bin/env bash
# Runs the README's test command in a fresh minimal Debian 12 root, as a newcomer's
# machine would be: nothing installed but what scripts/install-deps.sh installs.
#   scripts/fresh-root-test.sh
# It tests this checkout's committed HEAD (a clone, as CI's clean checkout is). A pristine
# root is made once with debootstrap and copied for every run, so each run starts clean;
# the packages apt downloads stay in the host's cache between runs.
#   QUILVANE_FRESH_BASE  where the pristine root is kept (/var/tmp/quilvane-minbase)
# Exit status: the test command's; 125 when no fresh root can be had here (not root, no
# debootstrap, no mirror), after saying why, so the caller can test on the host instead.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
base=${QUILVANE_FRESH_BASE:-/var/tmp/quilvane-minbase}

unavailable() {
  echo "fresh-root-test: $*; no fresh Debian 12 root here." >&2
  exit 125
}

[ "$(uname -s)" = Linux ] || unavailable "not Linux"
[ "$(id -u)" -eq 0 ] || unavailable "debootstrap and chroot need root"
if ! command -v debootstrap >/dev/null; then
  echo "fresh-root-test: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null 2>&1; } ||
    unavailable "debootstrap is not installed and could not be installed"
fi
# The mirror apt already uses on this machine.
mirror=$( { awk '/^URIs:/{print $2}' /etc/apt/sources.list.d/*.sources; awk '/^deb /{print $2}' /etc/apt/sources.list; } 2>/dev/null |
  grep -v -- '-security' | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

if [ ! -x "$base/bin/bash" ]; then
  echo "fresh-root-test: making a minimal Debian 12 root in $base (once; about a minute and a half)"
  rm -rf --one-file-system "$base.part"
  mkdir -p "$(dirname "$base")"
  if ! debootstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$base.part" "$mirror" \
    >"$base.log" 2>&1; then
    tail -n 5 "$base.log" >&2
    rm -rf --one-file-system "$base.part"
    unavailable "debootstrap from $mirror failed (log: $base.log)"
  fi
  mv "$base.part" "$base"
fi

root=$(mktemp -d /var/tmp/quilvane-fresh.XXXXXX)
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -R "$m" 2>/dev/null || umount -lR "$m" 2>/dev/null || true; done
  # Never delete through a mount that is still there: that would reach the host's files.
  if findmnt -rn -o TARGET | grep -q -F -- "$root/"; then
    echo "fresh-root-test: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "fresh-root-test: copying the pristine root"
cp -a "$base/." "$root/" || exit 1
mkdir -p /var/cache/apt/archives/partial "$root/var/cache/apt/archives"
for m in proc sys dev; do
  mount --rbind "/$m" "$root/$m" && mounted=("$root/$m" "${mounted[@]}") || exit 1
  mount --make-rslave "$root/$m"
done
mount --bind /var/cache/apt/archives "$root/var/cache/apt/archives" &&
  mounted=("$root/var/cache/apt/archives" "${mounted[@]}") || exit 1
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

mkdir -p "$root/root/work"
# A shallow checkout (as CI may make) clones only through the file protocol.
from=("$src")
[ "$(git -C "$src" rev-parse --is-shallow-repository 2>/dev/null)" = true ] && from=(--depth=1 "file://$src")
git clone -q "${from[@]}" "$root/root/work/project" || exit 1
echo "fresh-root-test: testing $(git -C "$root/root/work/project" log -1 --format='%h %s')"
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "fresh-root-test: note: uncommitted changes in $src are not part of this run"
fi

env_vars=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI="${CI:-true}")
[ -n "${QUILVANE_FUZZ_SECONDS:-}" ] && env_vars+=(QUILVANE_FUZZ_SECONDS="$QUILVANE_FUZZ_SECONDS")
start=$(date +%s)
chroot "$root" /usr/bin/env -i "${env_vars[@]}" /bin/bash -c 'cd /root/work/project && ./scripts/test.sh'
rc=$?
echo "fresh-root-test: the test command exited $rc after $(($(date +%s) - start)) s in the fresh root"
exit $rc
