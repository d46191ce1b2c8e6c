# The server killed with SIGKILL while clients register, queue messages for an
# offline friend and announce shares, then restarted on the same store: every
# registration and message the server acknowledged must be there afterwards.
# Sourced by kill.sh; sets $server_ok and writes $work/server.md.
sv=$work/server
mkdir -p "$sv/homes"
data=$sv/data
sport=$(free_port)
start_server "$data" "$sport" "$sv/server-0.log" --queue-limit 100000 ||
  { echo "server did not start" >&2; exit 1; }
server_at=127.0.0.1:$sport
new_account() { "$server_bin" admin --data "$data" --pwhash-ops 1 --pwhash-mem 8192 create-account \
  --password pw --nick "$1" | head -1; }
alice=$(new_account alice)
bob=$(new_account bob)
carol=$(new_account carol)
as_user() { local who=$1; shift; "$cli" --home "$sv/homes/$who" --server "$server_at" --account "$who" --password pw "$@"; }
as_user "$alice" add "$bob" >/dev/null
mkdir -p "$sv/music"
for i in $(seq 1 200); do head -c $((1000 + i)) /dev/zero >"$sv/music/Tune $i.mp3"; done

stop_file=$sv/stop
loops=()
# Registrations: each from its own home (one account a minute per machine).
(
  n=0
  while [[ ! -e $stop_file ]]; do
    n=$((n + 1))
    out=$("$cli" --home "$sv/homes/reg-$n" --server "$server_at" register --nick "r$n" \
      --password "pw$n" 2>/dev/null) && echo "$(awk '/^account /{print $2}' <<<"$out") pw$n" >>"$sv/registered"
    echo $n >"$sv/registrations-tried"
  done
) &
loops+=($!); lab_pids+=($!)
# Messages to bob, who stays offline: acknowledged once relayed to the server's queue.
(
  n=0
  while [[ ! -e $stop_file ]]; do
    n=$((n + 1))
    as_user "$alice" chat send "$bob" "queued $n" 2>/dev/null | grep -q 'through the server' &&
      echo "queued $n" >>"$sv/queued"
    echo $n >"$sv/messages-tried"
  done
) &
loops+=($!); lab_pids+=($!)
# Share announcements: carol adds and withdraws her folder in turn.
(
  n=0
  while [[ ! -e $stop_file ]]; do
    n=$((n + 1))
    as_user "$carol" share add "$sv/music" >/dev/null 2>&1 || true
    as_user "$carol" share remove "$sv/music" >/dev/null 2>&1 || true
    echo $n >"$sv/announcements-tried"
  done
) &
loops+=($!); lab_pids+=($!)

server_kills=$(((kills + 3) / 4))
restart_fail=0
for ((c = 1; c <= server_kills; c++)); do
  sleep "$((2 + RANDOM % 5)).$((RANDOM % 10))"
  kill -9 "$server_pid"; wait "$server_pid" 2>/dev/null || true
  sleep 0.5
  start_server "$data" "$sport" "$sv/server-$c.log" --queue-limit 100000 || restart_fail=$((restart_fail + 1))
done
touch "$stop_file"
wait "${loops[@]}" 2>/dev/null || true
# One more kill right after the last acknowledgements.
kill -9 "$server_pid"; wait "$server_pid" 2>/dev/null || true
start_server "$data" "$sport" "$sv/server-final.log" --queue-limit 100000 || restart_fail=$((restart_fail + 1))

# Every acknowledged registration logs in.
registered=0; missing_accounts=0
while read -r account password; do
  [[ -n $account ]] || continue
  registered=$((registered + 1))
  "$cli" --home "$sv/homes/check" --server "$server_at" --account "$account" --password "$password" \
    login >/dev/null 2>&1 || missing_accounts=$((missing_accounts + 1))
done <"$sv/registered"
# Every acknowledged message reaches bob when he comes online.
queued=$(grep -c . "$sv/queued" || true)
spawn "$sv/listen.log" "$cli" --home "$sv/homes/$bob" --server "$server_at" --account "$bob" --password pw chat listen
listener=$spawned
end=$((SECONDS + 60))
while ((SECONDS < end)); do
  got=$(grep -c "queued " "$sv/listen.log" || true)
  ((got >= queued)) && break
  sleep 0.5
done
sleep 2
kill "$listener" 2>/dev/null || true; wait "$listener" 2>/dev/null || true
missing_messages=0
while read -r line; do
  grep -qP "\t$line\$" "$sv/listen.log" || missing_messages=$((missing_messages + 1))
done <"$sv/queued"
delivered=$(grep -c "queued " "$sv/listen.log" || true)
# Announcements still work after the kills, and both store files are sound.
as_user "$carol" share add "$sv/music" >/dev/null 2>&1 || true
spawn "$sv/carol-serve.log" "$cli" --home "$sv/homes/$carol" --server "$server_at" --account "$carol" --password pw serve
found=0
end=$((SECONDS + 30))
while ((SECONDS < end)); do
  found=$(as_user "$bob" search tune 2>/dev/null | grep -c "$carol" || true)
  ((found > 0)) && break
  sleep 1
done
integrity=$(for db in corvane-server.db corvane-shares.db; do
  printf '%s: %s; ' "$db" "$(sqlite3 "$data/$db" 'PRAGMA integrity_check' 2>&1 | tr '\n' ' ')"; done)
server_ok=
[[ $restart_fail -eq 0 && $missing_accounts -eq 0 && $missing_messages -eq 0 && $found -gt 0 &&
   $registered -gt 0 && $queued -gt 0 && $(grep -o ok <<<"$integrity" | wc -l) -eq 2 ]] && server_ok=1

{
  echo
  echo "### The server"
  echo
  echo "Three clients loop against one server while it is killed with SIGKILL $server_kills times at"
  echo "random moments (2–7 s apart) and restarted on the same store, then once more after the"
  echo "loops end: new registrations (\`corvane-cli register\`, each from a fresh home), messages to"
  echo "an offline friend (\`chat send\`, queued by the server), and share announcements"
  echo "(\`share add\` / \`share remove\` of 200 files in turn)."
  echo
  echo "- restarts that failed: $restart_fail"
  echo "- registrations tried $(cat "$sv/registrations-tried"), acknowledged $registered, acknowledged but unable to log in after the kills: **$missing_accounts**"
  echo "- messages tried $(cat "$sv/messages-tried"), acknowledged as queued $queued, delivered at the friend's login $delivered, acknowledged but lost: **$missing_messages**"
  echo "- share announcement rounds $(cat "$sv/announcements-tried"); after the kills the shares announced anew are found by another user's search: $found files"
  echo "- store integrity after the last kill: $integrity"
} >"$work/server.md"
