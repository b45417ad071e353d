#!/usr/bin/env bash
# Copies program_path_probe.exe into program folders of many lengths, below,
# at and far beyond MAX_PATH, and into the root of a drive, starts it there
# the way Wine starts a program, and lets it check the paths it derives from
# its own location against the folder as Windows names it.
#
#   long_program_folder.sh <wine-run> <program_path_probe.exe> <wine prefix> <scratch folder>
set -euo pipefail
wine_run=$1 probe=$2 prefix=$3 scratch=$4
name=$(basename "$probe")
drive=""

cleanup() {
  if [ -n "$drive" ]; then rm -f "$prefix/dosdevices/$drive"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
rm -rf "$scratch"
mkdir -p "$scratch"

# Wine shows "/" as drive Z:.
windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

failed=0
run() {  # <what> <folder as Linux path> <folder as Windows path>
  cp "$probe" "$2/"
  if output=$("$wine_run" "$3\\$name" "$3" 2>&1); then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "$output" | grep -v "could not open working directory" || true
    failed=1
  fi
}

# Lengths of the probe's whole path as GetModuleFileNameW gives it; 259
# characters and the terminator fill MAX_PATH exactly.
for total in 120 259 260 261 300 1000 3000; do
  folder=$scratch
  # Characters still to add: "\" and a name for each folder level.
  room=$((total - $(windows_path "$scratch" | wc -c) - 1 - ${#name}))
  while [ "$room" -gt 0 ]; do
    piece=$((room - 1 > 200 ? 200 : room - 1))
    [ $((room - piece - 1)) -ne 1 ] || piece=$((piece - 1))
    folder="$folder/$(head -c "$piece" /dev/zero | tr '\0' p)"
    room=$((room - piece - 1))
  done
  mkdir -p "$folder"
  whole=$(windows_path "$folder/$name")
  if [ ${#whole} -ne "$total" ]; then echo "FAILED: built a path of ${#whole} characters for $total"; failed=1; continue; fi
  run "program path of $total characters" "$folder" "$(windows_path "$folder")"
done

# The root of a drive: a drive letter the prefix does not use yet, mapped to
# a scratch folder for this run only.
for letter in r s t u; do
  if [ ! -e "$prefix/dosdevices/$letter:" ]; then drive="$letter:"; break; fi
done
if [ -n "$drive" ]; then
  mkdir -p "$scratch/root"
  ln -s "$scratch/root" "$prefix/dosdevices/$drive"
  upper=$(echo "$drive" | tr a-z A-Z)
  run "program at the root of drive $upper" "$scratch/root" "$upper\\"
else
  echo "FAILED: no free drive letter for the drive-root case"
  failed=1
fi
exit $failed
