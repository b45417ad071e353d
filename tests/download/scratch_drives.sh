#!/usr/bin/env bash
# scratch_drives.sh mount|unmount DIR WINEPREFIX
# Mounts two tiny file systems under DIR for the download tests and maps them
# to Wine drives: V: (DIR/full, 64 KiB, fills up quickly) and W: (DIR/readonly,
# mounted read-only). Where mounting is not allowed, DIR/skip-reason says why
# and the tests skip; this script then still succeeds, so the tests can report.
set -u
action=$1
dir=$2
prefix=$3
full=$dir/full
readonly_dir=$dir/readonly
devices=$prefix/dosdevices

release() {
  for m in "$full" "$readonly_dir"; do
    if mountpoint -q "$m" 2>/dev/null; then umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; fi
  done
  rm -f "$devices/v:" "$devices/w:"
}

case $action in
mount)
  release
  mkdir -p "$full" "$readonly_dir" "$devices"
  rm -f "$dir/skip-reason"
  if ! error=$(mount -t tmpfs -o size=64k,mode=0777 ruz-download-full "$full" 2>&1); then
    echo "cannot mount a small file system for the disk-full test: $error" >"$dir/skip-reason"
  elif ! error=$(mount -t tmpfs -o ro,size=64k ruz-download-readonly "$readonly_dir" 2>&1); then
    echo "cannot mount a read-only file system: $error" >"$dir/skip-reason"
  fi
  ln -sfn "$full" "$devices/v:"
  ln -sfn "$readonly_dir" "$devices/w:"
  ;;
unmount)
  release
  ;;
*)
  echo "usage: $0 mount|unmount DIR WINEPREFIX" >&2
  exit 2
  ;;
esac
exit 0
