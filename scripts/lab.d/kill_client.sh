# The client killed with SIGKILL while it writes its share database (corvane-cli
# share add of a large folder) and its chat history pages (lab_history_writer):
# afterwards both open and hold what was acknowledged.
# Sourced by kill.sh after kill_server.sh (whose server it uses); sets $client_ok
# and writes $work/client.md.
cl=$work/client
mkdir -p "$cl/music"
dave=$(new_account dave)
for i in $(seq 1 3000); do : >"$cl/music/Song $i.mp3"; done
as_dave() { "$cli" --home "$cl/home" --server "$server_at" --account "$dave" --password pw "$@"; }
# A clean run measures the window.
t0=$(date +%s%N)
as_dave share add "$cl/music" >"$cl/clean.log" 2>&1 || true
share_ms=$((($(date +%s%N) - t0) / 1000000))
as_dave share remove "$cl/music" >/dev/null 2>&1 || true
share_kills=$(((kills + 1) / 2))
share_faults=0
share_rows=()
for ((k = 1; k <= share_kills; k++)); do
  delay_ms=$((100 + (RANDOM * 32768 + RANDOM) % (share_ms + 1)))
  spawn "$cl/add-$k.log" "$cli" --home "$cl/home" --server "$server_at" --account "$dave" --password pw \
    share add "$cl/music"
  pid=$spawned
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  state=killed
  kill -9 "$pid" 2>/dev/null || state="had ended"
  wait "$pid" 2>/dev/null || true
  # The database opens; the folder line's count matches the files listed under it.
  listed=ok
  if ! as_dave share list >"$cl/list-$k.log" 2>&1; then listed="does not open"; share_faults=$((share_faults + 1))
  fi
  said=$(grep -F "$cl/music"$'\t' "$cl/list-$k.log" | grep -Eo '[0-9]+ files$' | grep -Eo '[0-9]+' | head -1 || true)
  said=${said:-0}
  lines=$(grep -c "^  $cl/music/" "$cl/list-$k.log" || true)
  [[ $listed == ok && $said -ne $lines ]] && { listed="says $said files, lists $lines"; share_faults=$((share_faults + 1)); }
  # A refresh (or the add, when the folder is not in the list) completes it.
  if grep -qF "$cl/music"$'\t' "$cl/list-$k.log"; then as_dave share refresh >/dev/null 2>&1 || true
  else as_dave share add "$cl/music" >/dev/null 2>&1 || true; fi
  after=$(as_dave share list 2>/dev/null | grep -c "^  $cl/music/" || true)
  [[ $after -eq 3000 ]] || { listed="$listed; $after files after repair"; share_faults=$((share_faults + 1)); }
  share_rows+=("| $k | ${delay_ms} ms | $state | $said | $listed |")
  as_dave share remove "$cl/music" >/dev/null 2>&1 || true
done

# History pages: each run saves message after message until killed; the next
# run goes on from the last acknowledged one.
writer=$CORVANE_BUILD_ROOT/debug/tests/lab/lab_history_writer
history_faults=0
last=0
history_kills=$(((kills + 1) / 2))
for ((k = 1; k <= history_kills; k++)); do
  spawn "$cl/history-$k.log" "$writer" write "$cl/history" 12345 678 $((last + 1))
  pid=$spawned
  sleep "0.$((RANDOM % 9 + 1))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  acked=$(grep -Eo '^saved [0-9]+$' "$cl/history-$k.log" | tail -1 | grep -Eo '[0-9]+' || true)
  [[ -n $acked ]] && last=$acked
  "$writer" check "$cl/history" 12345 678 "$last" >"$cl/history-check-$k.log" 2>&1 ||
    history_faults=$((history_faults + 1))
done
history_pages=$(ls "$cl/history/678" 2>/dev/null | wc -l)
client_ok=
[[ $share_faults -eq 0 && $history_faults -eq 0 && $last -gt 0 ]] && client_ok=1

{
  echo
  echo "### The client's databases"
  echo
  echo "\`corvane-cli share add\` of a folder of 3000 files killed with SIGKILL $share_kills times after a"
  echo "random delay within a clean run's time (${share_ms} ms, login included); after each kill"
  echo "\`share list\` must open the database with a folder count equal to the files listed, and a"
  echo "refresh (or the add again) must bring it to all 3000 files."
  echo
  echo "- faults: **$share_faults**"
  echo
  echo "| # | kill after | state | files listed after the kill | check |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${share_rows[@]}"
  echo
  echo "History pages: \`lab_history_writer\` (tests/lab) saves a chat window's history page after"
  echo "every message as the window does, killed with SIGKILL after 0.1–0.9 s, $history_kills times, each run"
  echo "going on from the last message it acknowledged; after each kill every page must read and"
  echo "every acknowledged message be there in order."
  echo
  echo "- messages acknowledged: $last, on $history_pages pages; faults: **$history_faults**"
} >"$work/client.md"
