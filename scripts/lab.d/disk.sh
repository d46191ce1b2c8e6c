# Full file systems (root only, small tmpfs mounts): a download whose work
# folder and destination fill up, then get room again; the server whose store
# fills up, then gets room again.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
work=$lab_root/disk
if [[ $(id -u) -ne 0 ]]; then
  echo "## Full disk" $'\n\n'"Skipped: needs root to mount a small tmpfs." | section disk
  exit 0
fi
build_debug corvane-cli corvane-server
mounts=()
unmount_all() { local m; for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done; lab_cleanup; }
trap unmount_all EXIT
rm -rf "$work"; mkdir -p "$work"
# mount_small DIR MB: a tmpfs of that size.
mount_small() { mkdir -p "$1"; mount -t tmpfs -o "size=$2m" lab-disk "$1"; mounts+=("$1"); }
fill() { dd if=/dev/zero of="$1" bs=1M count="$2" status=none 2>/dev/null || true; }

# --- The download: an 8 MB file into a 16 MB file system holding a 10 MB filler.
mount_small "$work/client" 16
mkdir -p "$work/shared"
head -c 8000003 /dev/urandom >"$work/shared/Big Song.bin"
spawn "$work/serve.log" "$cli" --home "$work/holder" --account 77 serve --dir "$work/shared" --bandwidth 100000
wait_for "$work/serve.log" 'serving on UDP port [0-9]+' 20 || { echo "holder did not start" >&2; exit 1; }
port=$(grep -Eo 'serving on UDP port [0-9]+' "$work/serve.log" | grep -Eo '[0-9]+$')
fill "$work/client/filler" 10
dest="$work/client/got/Big Song.bin"
get=("$cli" --home "$work/client/home" get "Big Song.bin" 8000003 --dest "$dest" --source "77@127.0.0.1:$port")
t0=$SECONDS
full_code=0
timeout 300 "${get[@]}" >"$work/get-full.log" 2>&1 </dev/null || full_code=$?
full_secs=$((SECONDS - t0))
# the command's last words: its own message, else its last progress line
last_words() { { tr '\r' '\n' <"$1" | grep -o 'corvane-cli: .*\|complete and verified.*' || tr '\r' '\n' <"$1" | grep -v '^ *$'; } | tail -1; }
full_message=$(last_words "$work/get-full.log")
full_dest="absent"
[[ -e $dest ]] && { cmp -s "$dest" "$work/shared/Big Song.bin" && full_dest="complete and identical" || full_dest="PRESENT AND DIFFERENT"; }
list_ok=no
grep -q 'FileDir=' "$work/client/home/work/Downhis.ini" 2>/dev/null && list_ok=yes
rm -f "$work/client/filler"
t0=$SECONDS
again_code=0
timeout 300 "${get[@]}" >"$work/get-again.log" 2>&1 </dev/null || again_code=$?
again_secs=$((SECONDS - t0))
first_percent=$(tr '\r' '\n' <"$work/get-again.log" | grep -Eo '^[0-9]+\.[0-9]+%' | head -1 || true)
again_ok=no
cmp -s "$dest" "$work/shared/Big Song.bin" && again_ok=yes
download_ok=
[[ $full_code -ne 0 && $full_code -ne 124 && $full_dest != "PRESENT AND DIFFERENT" && $again_code -eq 0 && $again_ok == yes ]] &&
  download_ok=1

# --- The destination on another file system without room: the finished file cannot move there.
mount_small "$work/dest" 4
dest2="$work/dest/Big Song.bin"
get2=("$cli" --home "$work/home3" get "Big Song.bin" 8000003 --dest "$dest2" --source "77@127.0.0.1:$port")
move_code=0
timeout 300 "${get2[@]}" >"$work/get-move.log" 2>&1 </dev/null || move_code=$?
move_message=$(last_words "$work/get-move.log")
move_dest=absent
[[ -e $dest2 ]] && move_dest="PRESENT"
move_temp=no
[[ -s "$work/home3/work/TempDown/Big Song.bin.pnd" ]] && move_temp=yes
mount -o remount,size=16m "$work/dest"
t0=$SECONDS
moved_code=0
timeout 300 "${get2[@]}" >"$work/get-moved.log" 2>&1 </dev/null || moved_code=$?
moved_secs=$((SECONDS - t0))
moved_ok=no
cmp -s "$dest2" "$work/shared/Big Song.bin" && moved_ok=yes
[[ $move_code -eq 4 && $move_dest == absent && $moved_code -eq 0 && $moved_ok == yes ]] || download_ok=

# --- The server: its store on a 4 MB file system filled to the last byte.
mount_small "$work/server" 4
data=$work/server/data
mkdir -p "$data"
sport=$(free_port)
start_server "$data" "$sport" "$work/server-1.log" || { echo "server did not start" >&2; exit 1; }
at=127.0.0.1:$sport
existing=$("$server_bin" admin --data "$data" --pwhash-ops 1 --pwhash-mem 8192 create-account --password pw | head -1)
fill "$work/server/filler" 8
register() { timeout 60 "$cli" --home "$work/reg-$1" --server "$at" register --nick "full$1" --password pw >"$work/reg-$1.log" 2>&1; }
reg_codes=()
for i in 1 2 3; do c=0; register "$i" || c=$?; reg_codes+=("$c"); done
login_code=0
timeout 60 "$cli" --home "$work/login" --server "$at" --account "$existing" --password pw login >"$work/login-full.log" 2>&1 || login_code=$?
alive=no
kill -0 "$server_pid" 2>/dev/null && alive=yes
rm -f "$work/server/filler"
c=0; register 4 || c=$?
after_code=$c
server_ok=
[[ $alive == yes && $after_code -eq 0 ]] && server_ok=1
for c in "${reg_codes[@]}"; do [[ $c -ne 3 && $c -ne 124 ]] || server_ok=; done

{
  echo "## Full disk"
  echo
  echo 'Command: `scripts/lab disk` (root: tmpfs mounts).'
  echo
  echo "### A download that fills the disk"
  echo
  echo "\`corvane-cli get\` of an 8,000,003-byte file whose work folder and destination sit on a 16 MB"
  echo "tmpfs already holding a 10 MB file; then the 10 MB file is deleted and the same command runs again."
  echo
  echo "- on the full disk: exit code $full_code after ${full_secs} s; last words: \`$full_message\`"
  echo "- destination after the full-disk run: $full_dest; the download still in the list: $list_ok"
  echo "- after freeing the space: exit code $again_code after ${again_secs} s, first progress shown $first_percent,"
  echo "  file byte-identical: $again_ok"
  echo
  echo "### A destination without room"
  echo
  echo "The same download with the work folder on the main disk and the destination on a 4 MB tmpfs;"
  echo "then the tmpfs is grown to 16 MB (remount) and the same command runs again."
  echo
  echo "- without room: exit code $move_code; last words: \`$move_message\`; destination: $move_dest;"
  echo "  checked file kept in the work folder: $move_temp"
  echo "- with room: exit code $moved_code after ${moved_secs} s; file byte-identical: $moved_ok"
  echo
  echo "### The server's store on a full disk"
  echo
  echo "\`corvane-server\` with its data folder on a 4 MB tmpfs, filled to the last byte after start-up."
  echo
  echo "- registrations on the full disk: exit codes ${reg_codes[*]} (0 registered, 1 refused, 3 no answer)"
  echo "- login of an existing account on the full disk: exit code $login_code"
  echo "- server still running: $alive; a registration after the space was freed: exit code $after_code"
} | section disk
[[ $download_ok && $server_ok ]]
