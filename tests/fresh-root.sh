#!/usr/bin/env bash
# Runs the test command (./dev test) in a fresh Debian root of another
# release, on a clean clone of the committed HEAD: how CI tests Debian 13
# from a Debian 12 machine.
#
#   tests/fresh-root.sh SUITE     for example trixie (Debian 13)
#
# Needs root (mmdebstrap, chroot, mounts, a network namespace), the network
# for apt, and about 6 GB in /var/tmp. The base root (apt, git, sudo and
# certificates only) is made with mmdebstrap and kept in
# /var/tmp/quorlith-root-SUITE.tar for a week; every run unpacks it anew, so
# nothing of an earlier run is left. The root's ./dev installs what the
# tests need from that release with the network; the tests then run in a
# network namespace of their own, so the X servers and compositors they
# start cannot meet this machine's under the same abstract socket names.
# The root's test artifacts (screenshots and logs of failed end-to-end
# tests) are copied to build/fresh-root-SUITE/ before it is removed.
set -euo pipefail

suite=${1:?"usage: $0 SUITE (for example trixie)"}
project=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || exec sudo --preserve-env=CI "$0" "$@"

base=/var/tmp/quorlith-root-$suite.tar
root=/var/tmp/quorlith-root-$suite
keep=$project/build/fresh-root-$suite

if [ ! -s "$base" ] || [ -n "$(find "$base" -mtime +7)" ]; then
    command -v mmdebstrap >/dev/null || {
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
    }
    echo "== making a Debian $suite root with mmdebstrap"
    # (mmdebstrap writes a tarball when the name ends in .tar)
    rm -rf "${base%.tar}.part.tar"
    mmdebstrap --quiet --variant=apt --include=ca-certificates,git,sudo "$suite" "${base%.tar}.part.tar"
    mv "${base%.tar}.part.tar" "$base"
fi

unmount() {
    local m
    for m in dev sys proc; do
        if mountpoint -q "$root/$m"; then
            umount -R "$root/$m" 2>/dev/null || umount -R -l "$root/$m"
        fi
    done
}
finish() {
    local status=$?
    if [ -d "$root/ci/main/build" ]; then
        rm -rf "$keep"
        mkdir -p "$keep"
        cp -r "$root/ci/main/build/e2e-artifacts" "$keep/" 2>/dev/null || true
        cp -r "$root/ci/main/build/Testing" "$keep/" 2>/dev/null || true
        echo "== the Debian $suite run's test artifacts: $keep"
    fi
    unmount
    rm -rf --one-file-system "$root"
    exit "$status"
}
trap finish EXIT

unmount
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -xf "$base" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mkdir -p "$root/ci"
git clone -q --no-local "$project" "$root/ci/main"

# A command in the root's clone, with a clean environment.
enter=(chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
       HOME=/root LANG=C.UTF-8 "CI=${CI:-}" bash -c 'cd /ci/main && "$@"' in-root)

echo "== Debian $suite: installing what the tests need"
"${enter[@]}" ./dev setup
echo "== Debian $suite: ./dev test, in a network namespace of its own"
unshare --net "${enter[@]}" ./dev test
