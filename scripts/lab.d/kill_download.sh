# The downloader (corvane-cli get from a corvane-cli serve --dir holder) killed
# at $kills random moments, alternating between two files so the list always
# holds another unfinished download; then every download runs to its end.
# Sourced by kill.sh; sets $download_ok and writes $work/download.md.
dl=$work/download
mkdir -p "$dl/shared"
names=("First Song.bin" "Second Song.bin")
sizes=(3000001 2200007)
for i in 0 1; do head -c "${sizes[$i]}" /dev/urandom >"$dl/shared/${names[$i]}"; done
bandwidth=2000  # KB/s: a file takes a few seconds, so the kills land in every phase
spawn "$dl/serve.log" "$cli" --home "$dl/holder" --account 77 serve --dir "$dl/shared" \
  --bandwidth "$bandwidth"
wait_for "$dl/serve.log" 'serving on UDP port [0-9]+' 20 || { echo "holder did not start" >&2; exit 1; }
port=$(grep -Eo 'serving on UDP port [0-9]+' "$dl/serve.log" | grep -Eo '[0-9]+$')
list=$dl/home/work/Downhis.ini

# get_words ROUND I: sets $words to the command that downloads file I into round ROUND's folder.
get_words() {
  words=("$cli" --home "$dl/home" get "${names[$2]}" "${sizes[$2]}" --dest "$dl/got/$1/${names[$2]}"
         --source "77@127.0.0.1:$port")
  mkdir -p "$dl/got/$1"
}
# same_file ROUND I: the download arrived byte-identical.
same_file() { cmp -s "$dl/shared/${names[$2]}" "$dl/got/$1/${names[$2]}"; }
# The last progress figure a run printed ("-" before the first).
last_percent() { tr '\r' '\n' <"$1" | grep -Eo '^[0-9]+\.[0-9]+%' | tail -1 || true; }

# One clean run measures how long a download takes: the window for the kills.
get_words 0 0
t0=$(date +%s%N)
"${words[@]}" >"$dl/clean.log" 2>&1 </dev/null || true
clean_ms=$((($(date +%s%N) - t0) / 1000000))
clean_ok=false
same_file 0 0 && clean_ok=true
window_ms=$((clean_ms * 6 / 10))  # later runs resume, so their ends fall inside it too

# The destinations the list names, one a line.
listed() { grep -aEo 'FileDir=.*' "$list" 2>/dev/null | sed 's/^FileDir=//; s/\r$//' | sort || true; }

round=1
done_files=(false false)
rows=()
faults=0
killed_runs=0
next=0
for ((k = 1; k <= kills; k++)); do
  # Alternate between the files of the round; a new round once both are complete.
  if [[ ${done_files[0]} == true && ${done_files[1]} == true ]]; then
    round=$((round + 1)); done_files=(false false)
  fi
  [[ ${done_files[$next]} == true ]] && next=$((1 - next))
  file=$next
  next=$((1 - next))
  get_words "$round" "$file"
  delay_ms=$((100 + (RANDOM * 32768 + RANDOM) % window_ms))
  before=$(listed)
  log=$dl/kill-$k.log
  spawn "$log" "${words[@]}"
  pid=$spawned
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true
    killed_runs=$((killed_runs + 1))
    phase="killed at $(last_percent "$log")"
    [[ $phase == "killed at " ]] && phase="killed before its first progress line"
  else
    code=0; wait "$pid" 2>/dev/null || code=$?
    phase="had ended (exit $code)"
  fi
  # A destination never holds a wrong byte, and an unfinished download never
  # leaves the list.
  note=ok
  for i in 0 1; do
    dest=$dl/got/$round/${names[$i]}
    [[ -e $dest ]] || continue
    if same_file "$round" "$i"; then done_files[$i]=true
    else note="CORRUPT ${names[$i]}"; faults=$((faults + 1)); fi
  done
  after=$(listed)
  while IFS= read -r dest; do
    [[ -z $dest || -e $dest ]] && continue
    grep -qxF "$dest" <<<"$after" || { note="LOST list entry $dest"; faults=$((faults + 1)); }
  done <<<"$before"
  cp "$list" "$dl/list-after-$k" 2>/dev/null || true
  rows+=("| $k | ${names[$file]}, round $round | ${delay_ms} ms | $phase | $note |")
done

# Every download started by the campaign now runs to its end.
completed=0
incomplete=0
resume_secs=()
for ((r = 1; r <= round; r++)); do
  for i in 0 1; do
    dest=$dl/got/$r/${names[$i]}
    [[ -e $dest ]] || grep -qxF "$dest" <<<"$(listed)" || continue
    if [[ ! -e $dest ]]; then
      get_words "$r" "$i"
      t0=$(date +%s%N)
      timeout 180 "${words[@]}" >"$dl/final-$r-$i.log" 2>&1 </dev/null || true
      resume_secs+=("$(((($(date +%s%N) - t0) / 1000000)))")
    fi
    if same_file "$r" "$i"; then completed=$((completed + 1))
    else incomplete=$((incomplete + 1)); faults=$((faults + 1)); fi
  done
done
left=$(listed | grep -c . || true)
[[ $left -eq 0 ]] || faults=$((faults + 1))
download_ok=
[[ $faults -eq 0 && $clean_ok == true ]] && download_ok=1

{
  echo
  echo "### The downloader"
  echo
  echo "Two files (${sizes[0]} and ${sizes[1]} bytes, random bytes) from \`corvane-cli serve --dir\`"
  echo "(bandwidth $bandwidth KB/s) to \`corvane-cli get\`, alternating, each run killed with"
  echo "SIGKILL after a random delay in 100 ms .. 60 % of a clean download (${clean_ms} ms), then"
  echo "restarted; after the campaign every started download ran to its end."
  echo
  echo "- runs killed: $killed_runs of $kills (the others had finished before their kill)"
  echo "- downloads completed byte-identical: $completed, incomplete or different: $incomplete"
  echo "- list entries left after the last completion: $left"
  echo "- faults (corrupt destination, lost list entry, failed final run): **$faults**"
  echo
  echo "| # | file | kill after | state at the kill | check |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$work/download.md"
