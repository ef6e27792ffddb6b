#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tries the README's set-up on a fresh minimal Debian: for each RELEASE it
# makes a root with debootstrap (minbase, from the archive this machine's apt
# uses, cached as a tarball), clones this checkout's HEAD into it and runs, as
# root inside, the set-up script, the build, the README's test command and
# the package build, then installs the packages on another fresh root of the
# release; prints one line a release.
#   usage: check-fresh.sh RELEASE...    (bookworm, trixie, forky; in parallel)
#          check-fresh.sh --in RELEASE COMMAND...
#                       runs COMMAND in /root/sitback of a root kept by an
#                       earlier run (FRESH_KEEP=1), as the tests run there
# Environment: JOBS (build and test parallelism inside each root, default
# nproc), FRESH_DIR (roots and logs, default /var/tmp/sitback-fresh),
# FRESH_CACHE (tarballs, default /var/cache/sitback-fresh), FRESH_MIRROR,
# FRESH_REV (what to clone, default HEAD), FRESH_KEEP=1 (keep the roots).
# Needs root, debootstrap, git and unshare (util-linux).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(git -C "$here/.." rev-parse --show-toplevel)"
dir="${FRESH_DIR:-/var/tmp/sitback-fresh}"
cache="${FRESH_CACHE:-/var/cache/sitback-fresh}"
jobs="${JOBS:-$(nproc)}"
steps=(install build tests packages installed)

die() {
  echo "check-fresh: $*" >&2
  exit 2
}

# The Debian archive named in this machine's apt sources (one-line or deb822).
host_mirror() {
  local f uri
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -r "$f" ]] || continue
    uri="$(sed -n -E 's#^(deb[[:space:]]+(\[[^]]*\][[:space:]]+)?|URIs:[[:space:]]+)([a-z+]+://[^[:space:]]+/debian)/?([[:space:]].*)?$#\3#p' "$f" | head -n1)"
    if [[ -n "$uri" ]]; then
      echo "$uri"
      return
    fi
  done
  echo http://deb.debian.org/debian
}

# The minimal root of a release, made once and kept as a tarball.
root_tarball() {
  local release="$1" tarball="$cache/$1-minbase.tar.gz" script=() tmp
  if [[ ! -s "$tarball" ]]; then
    mkdir -p "$cache"
    [[ -e "/usr/share/debootstrap/scripts/$release" ]] || script=(/usr/share/debootstrap/scripts/sid)
    tmp="$(mktemp -d "$cache/.$release.XXXXXX")"
    if ! debootstrap --variant=minbase "$release" "$tmp/root" "$mirror" "${script[@]}" >"$tmp/log" 2>&1; then
      tail -n 20 "$tmp/log" >&2
      rm -rf "$tmp"
      return 1
    fi
    tar -C "$tmp/root" -czf "$tmp/root.tar.gz" .
    mv "$tmp/root.tar.gz" "$tarball"
    rm -rf "$tmp"
  fi
  echo "$tarball"
}

# Runs "$@" chrooted in $root with /proc, a /dev of its own (no device of
# the host but null, zero, full, random, urandom and tty), /dev/pts and a
# fresh /dev/shm, in a mount namespace of its own, so the mounts end with it
# whatever happens; with --offline also in a network namespace with only
# loopback, so its X displays and abstract D-Bus sockets never meet the
# host's.
in_root() {
  local ns=(--mount --propagation private)
  if [[ "$1" == --offline ]]; then
    ns+=(--net)
    shift
  fi
  unshare "${ns[@]}" bash -euo pipefail -c '
    root="$1"
    shift
    cleanup() { umount -R "$root/proc" "$root/dev" 2>/dev/null || true; }
    trap cleanup EXIT
    if [[ -e /proc/self/ns/net ]] && ip link show lo >/dev/null 2>&1; then ip link set lo up; fi
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    for n in null zero full random urandom tty; do
      touch "$root/dev/$n"
      mount --bind "/dev/$n" "$root/dev/$n"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    chroot "$root" env -i HOME=/root TERM=dumb JOBS="$JOBS" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' in_root "$root" "$@"
}

# Ends what is still running inside $root (a test that left a process
# behind) and names it.
end_leftovers() {
  local p left=()
  for p in /proc/[0-9]*; do
    [[ "$(readlink "$p/root" 2>/dev/null)" == "$root" ]] && left+=("${p#/proc/}")
  done
  if ((${#left[@]})); then
    echo "left running in the root:"
    ps -o pid=,args= -p "$(IFS=,; echo "${left[*]}")" || true
    kill "${left[@]}" 2>/dev/null || true
  fi
}

# The packages built in $root installed on another fresh root of the same
# release, as a person would: the program starts, and the face module finds
# every library it links and its landmark model.
install_packages() {  # tarball
  local built="$root" packages
  packages="$(ls "$built"/root/sitback/build-package/sitback_*.deb "$built"/root/sitback/build-package/sitback-face_*.deb)"
  root="$work/installed"
  mkdir -p "$root"
  tar -C "$root" -xzf "$1"
  cp "$built/etc/apt/apt.conf.d/99check-fresh" "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
  mkdir -p "$root/root/packages"
  # shellcheck disable=SC2086
  cp $packages "$root/root/packages/"
  local rc=0
  in_root bash -euxc '
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /root/packages/*.deb
    sitback --version
    module="$(ls /usr/lib/*/sitback/sitback-face.so)"
    if ldd "$module" | grep "not found"; then exit 1; fi
    ls /usr/share/dlib/shape_predictor_68_face_landmarks.dat* >/dev/null
  ' || rc=$?
  [[ "${FRESH_KEEP:-}" == 1 ]] || rm -rf "$root"
  root="$built"
  return "$rc"
}

# One release: prints "RELEASE step=result..." as its last line.
check_release() {
  local release="$1" tarball work status=() step rc summary
  work="$dir/$release"
  root="$work/root"
  rm -rf "$work"
  mkdir -p "$root"
  tarball="$(root_tarball "$release")" || {
    echo "$release debootstrap=failed"
    return
  }
  tar -C "$root" -xzf "$tarball"
  # The archive may be a frozen copy whose Release files have passed their
  # Valid-Until; this machine's apt is set up the same way.
  local apt_config
  apt_config="$(apt-config dump)"
  if grep -q 'Acquire::Check-Valid-Until "false"' <<<"$apt_config"; then
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99check-fresh"
  fi
  git clone -q --no-hardlinks "$repo" "$root/root/sitback"
  git -C "$root/root/sitback" checkout -q --detach "$(git -C "$repo" rev-parse "${FRESH_REV:-HEAD}")"
  export JOBS="$jobs"
  # The packages are built even when a test failed; nothing runs without
  # the install, and no test without the build.
  local failed=
  for step in "${steps[@]}"; do
    if [[ "$failed" == install || ("$failed" == build && "$step" == tests) ]]; then
      status+=("$step=skipped")
      continue
    fi
    local cmd=()
    case "$step" in
      install) cmd=(bash scripts/install-deps.sh) ;;
      build) cmd=(--offline bash scripts/build.sh) ;;
      tests) cmd=(--offline bash scripts/test.sh) ;;
      packages) cmd=(--offline bash scripts/package.sh) ;;
      installed) cmd=(--installed) ;;
    esac
    rc=0
    if [[ "$step" == installed ]]; then
      if [[ "${status[-1]}" != packages=ok ]]; then
        status+=("$step=skipped")
        continue
      fi
      install_packages "$tarball" >"$work/$step.log" 2>&1 || rc=$?
    elif [[ "${cmd[0]}" == --offline ]]; then
      in_root --offline bash -c 'cd /root/sitback && "$@"' step "${cmd[@]:1}" >"$work/$step.log" 2>&1 || rc=$?
    else
      in_root bash -c 'cd /root/sitback && "$@"' step "${cmd[@]}" >"$work/$step.log" 2>&1 || rc=$?
    fi
    end_leftovers >>"$work/$step.log"
    if ((rc == 0)); then
      status+=("$step=ok")
    else
      status+=("$step=FAILED")
      [[ -n "$failed" ]] || failed="$step"
    fi
  done
  summary="$(grep -E 'tests passed|tests failed out of' "$work/tests.log" 2>/dev/null | tail -n1 || true)"
  echo "$release ${status[*]}${summary:+ ($summary)}"
  grep -E '^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess|Not Run)' "$work/tests.log" 2>/dev/null |
    sed "s/^/$release   /" || true
  if [[ "${FRESH_KEEP:-}" != 1 ]]; then
    rm -rf "$root"
  fi
}

(($#)) || die "usage: check-fresh.sh RELEASE... (bookworm, trixie, forky) | --in RELEASE COMMAND..."
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot and mounts); run it with sudo"
if [[ "$1" == --in ]]; then
  (($# >= 3)) || die "usage: check-fresh.sh --in RELEASE COMMAND..."
  root="$dir/$2/root"
  [[ -d "$root/root/sitback" ]] || die "no kept root in $root (run with FRESH_KEEP=1 first)"
  shift 2
  export JOBS="$jobs"
  in_root --offline bash -c 'cd /root/sitback && "$@"' in "$@"
  exit
fi
for r in "$@"; do
  [[ "$r" =~ ^[a-z]+$ ]] || die "not a release name: $r"
done
for tool in debootstrap unshare git; do
  command -v "$tool" >/dev/null || die "needs $tool (apt-get install debootstrap git util-linux)"
done
mirror="${FRESH_MIRROR:-$(host_mirror)}"
mkdir -p "$dir"
echo "check-fresh: $(git -C "$repo" rev-parse --short "${FRESH_REV:-HEAD}") from $mirror, JOBS=$jobs, logs in $dir/RELEASE/"
releases=("$@")
pids=()
for r in "${releases[@]}"; do
  check_release "$r" >"$dir/$r.summary" 2>&1 &
  pids+=($!)
done
rc=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || true
  summary="$dir/${releases[$i]}.summary"
  cat "$summary"
  grep -q -E '=(FAILED|failed|skipped)' "$summary" && rc=1
done
exit "$rc"
