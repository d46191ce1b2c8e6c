# Sourced by scripts/lab and its scenarios: where the lab works, how it starts
# and ends its processes, and how a scenario files its section of the report.
lab_root=$CORVANE_BUILD_ROOT/lab
sections=$lab_root/sections
report=$top/docs/reliability.md
mkdir -p "$sections"
debug_bin=$CORVANE_BUILD_ROOT/debug
cli=$debug_bin/tools/corvane-cli
server_bin=$debug_bin/server/corvane-server

# Every process a scenario starts in the background; each gets SIGKILL by pid
# when the scenario ends, however it ends.
lab_pids=()
lab_cleanup() {
  local pid
  for pid in "${lab_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${lab_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap lab_cleanup EXIT
trap 'exit 143' INT TERM  # so the EXIT trap runs on a stop too

# spawn LOG COMMAND...: runs COMMAND in the background, output to LOG; sets $spawned.
spawn() {
  local log=$1; shift
  "$@" >"$log" 2>&1 </dev/null &
  spawned=$!
  lab_pids+=("$spawned")
}

# wait_for FILE REGEX SECS: true once FILE matches the extended REGEX.
wait_for() {
  local end=$((SECONDS + $3))
  while ((SECONDS < end)); do
    grep -Eq "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# A UDP port that was free a moment ago, with the one above it free too.
free_port() {
  python3 - <<'PY'
import socket
while True:
    a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); a.bind(("127.0.0.1", 0))
    port = a.getsockname()[1]
    b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        b.bind(("127.0.0.1", port + 1)); print(port); break
    except OSError:
        pass
PY
}

# start_server DATA PORT LOG [OPTION...]: the debug server on that folder and
# port (loopback unless an option says otherwise); sets $server_pid, false when
# it did not come up within 20 s.
start_server() {
  local data=$1 port=$2 log=$3; shift 3
  spawn "$log" "$server_bin" --data "$data" --main-port "$port" --message-port $((port + 1)) \
    --http-port 0 --host 127.0.0.1 --pwhash-ops 1 --pwhash-mem 8192 "$@"
  server_pid=$spawned
  wait_for "$log" 'listening on UDP' 20
}

build_debug() { (configure_and_build debug "$@") >"$lab_root/build-debug.log" 2>&1 || {
  tail -30 "$lab_root/build-debug.log" >&2; return 1; }; }

# section NAME: the report section this scenario writes (stdin), stamped with the run's time.
section() {
  { echo; cat; echo; echo "_Run: $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores._"; } >"$sections/$1.md"
}

# The report: a fixed head, then every scenario's latest section in lab order.
# The section of the report as it stands (from its heading to the next one):
# a scenario that did not run here keeps its last figures, even in a clone
# whose lab folder never saw it.
kept_section() {
  [[ -f $report ]] || return 0
  awk -v heading="## $1" '
    $0 == heading { keep = 1; print ""; print; next }
    /^## / { keep = 0 }
    keep' "$report"
}

write_report() {
  mkdir -p "$(dirname "$report")"
  local fresh
  fresh=$(mktemp)
  {
    cat <<'HEAD'
# Reliability

Figures of the latest `scripts/lab` run on the development machine (2 cores,
shared with other builds while it ran). Each section names the command that
produced it; a section stays until its scenario runs again. The lab is not part
of `scripts/test`: `scripts/lab` runs every scenario (kill, disk, nat, asan,
fuzz, soak) at full length, `scripts/lab SCENARIO...` only those named; disk and nat
need root and skip themselves otherwise. Work folders and logs stay under
`$CORVANE_BUILD_ROOT/lab/`.
HEAD
    local name
    local -A headings=([kill]="Kill -9 campaigns" [disk]="Full disk" [nat]="Address translators"
                       [asan]="Sanitizer suite" [fuzz]="Fuzzing" [soak]="Soak")
    for name in kill disk nat asan fuzz soak; do
      if [[ -f $sections/$name.md ]]; then
        cat "$sections/$name.md"
      else
        kept_section "${headings[$name]}"
      fi
    done
    true
  } >"$fresh"
  mv "$fresh" "$report"
  echo "lab: wrote $report"
}
