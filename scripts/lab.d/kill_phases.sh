# The downloader killed inside one chosen step, $aimed_kills times per step:
# the save of the download list, the digest check of a finished file, the move
# into place by rename, and the move by copy when the destination lies on
# another file system. gdb stops the run where the step begins and SIGKILL
# follows after a random few milliseconds, so the kill lands inside the step,
# which random moments almost never hit. Each killed download then runs again
# to its end. Sourced by kill.sh after kill_download.sh (whose holder still
# serves); sets $phases_ok and writes $work/phases.md.
ph=$work/phases
mkdir -p "$ph"
aim_script=$top/scripts/lab.d/aimed_kill.py
# A folder on another file system than the download's temporary file, when the
# machine has one (tmpfs), so the move has to copy.
other_fs=
if [[ -d /dev/shm && $(stat -c %d /dev/shm) != $(stat -c %d "$ph") ]]; then
  other_fs=$(mktemp -d /dev/shm/corvane-lab-XXXXXX)
fi
ph_list=$ph/home/work/Downhis.ini

# One step: its label, the function that begins it, the largest delay (ms)
# after the stop (about the step's length on these files), how many earlier
# hits to let pass (a random number in MIN..MAX; a list save is aimed at only
# once the download was saved before, as a list it never named promised
# nothing), and where the destinations go.
steps=(
  "the list save|corvane::share::SaveDownList|2|1|4|$ph/got"
  "the digest check|corvane::share::FileDigest|6|0|0|$ph/got"
  "the move by rename|corvane::share::(anonymous namespace)::MoveFile|1|0|0|$ph/got"
)
[[ -n $other_fs ]] &&
  steps+=("the move by copy|corvane::share::(anonymous namespace)::MoveFile|3|0|0|$other_fs")

ph_listed() { grep -aEo 'FileDir=.*' "$ph_list" 2>/dev/null | sed 's/^FileDir=//; s/\r$//' || true; }

phase_rows=()
phase_faults=0
k=0
for step in "${steps[@]}"; do
  IFS='|' read -r label location max_delay min_skip max_skip root <<<"$step"
  for ((n = 1; n <= aimed_kills; n++)); do
    k=$((k + 1))
    file=$((k % 2))
    dest=$root/$k/${names[$file]}
    mkdir -p "$root/$k"
    delay_ms=$((RANDOM % (max_delay + 1)))
    skip=$((min_skip + RANDOM % (max_skip - min_skip + 1)))
    log=$ph/aimed-$k.log
    AIM_DELAY_MS=$delay_ms timeout 300 gdb -q -batch -nx -ex 'set pagination off' \
      -ex 'set confirm off' -ex "source $aim_script" -ex "break $location" \
      -ex "ignore 1 $skip" -ex run -ex continue \
      --args "$cli" --home "$ph/home" get "${names[$file]}" "${sizes[$file]}" --dest "$dest" \
      --source "77@127.0.0.1:$port" >"$log" 2>&1 </dev/null || true
    state="not stopped at the step"
    grep -q 'aimed kill: stopped' "$log" && state="killed ${delay_ms} ms into it"
    grep -q 'complete and verified' "$log" && state="had ended"
    # Right after the kill: the destination is absent or whole, and a download
    # whose destination is absent is still listed.
    note=ok
    if [[ -e $dest ]]; then
      cmp -s "$dl/shared/${names[$file]}" "$dest" || { note="CORRUPT destination"; }
      after="in place"
    elif ph_listed | grep -qxF "$dest"; then
      after="listed"
    else
      after="neither in place nor listed"; note="LOST"
    fi
    # Then it runs to its end.
    if [[ $note == ok && ! -e $dest ]]; then
      timeout 180 "$cli" --home "$ph/home" get "${names[$file]}" "${sizes[$file]}" --dest "$dest" \
        --source "77@127.0.0.1:$port" >"$ph/resume-$k.log" 2>&1 </dev/null || true
      cmp -s "$dl/shared/${names[$file]}" "$dest" || note="resumed run did not deliver it whole"
    fi
    leftovers=$(find "$root/$k" -type f ! -name "${names[$file]}" | wc -l)
    [[ $leftovers -eq 0 ]] || note="$note; $leftovers stray file(s) beside the destination"
    [[ $note == ok ]] || phase_faults=$((phase_faults + 1))
    phase_rows+=("| $k | $label | skip $skip, $state | $after | $note |")
  done
done
# An entry left for a file already in place is dropped at the next start; one
# whose destination is absent would be a download nobody finishes.
while IFS= read -r dest; do
  [[ -z $dest || -e $dest ]] && continue
  phase_faults=$((phase_faults + 1)); phase_rows+=("| | | | $dest listed, never finished | FAULT |")
done <<<"$(ph_listed)"
[[ -n $other_fs ]] && rm -rf "$other_fs"
phases_ok=
[[ $phase_faults -eq 0 ]] && phases_ok=1

{
  echo
  echo "### The downloader, killed inside one step"
  echo
  echo "The same holder and files; \`corvane-cli get\` runs under gdb, which stops it where a step"
  echo "begins (after letting a random number of earlier hits pass), lets it run on a random few"
  echo "milliseconds and kills it with SIGKILL: $aimed_kills times each for the save of the download"
  echo "list, the digest check of the finished file, the move into place by rename$([[ -n $other_fs ]] && echo ", and the move by copy to a destination on another file system (tmpfs)")."
  echo "Right after each kill the destination must be absent or whole and an absent one still"
  echo "listed; then the download runs again and must arrive whole, with nothing else left beside it."
  echo
  echo "- faults: **$phase_faults**"
  echo
  echo "| # | step | the kill | after the kill | check |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${phase_rows[@]}"
} >"$work/phases.md"
