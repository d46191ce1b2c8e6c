# Soak: the ASan+UBSan (leak-checking) server under bench/load_server's simulated
# clients for $soak_minutes minutes: its memory and the p99 every minute, and
# the leak report at its exit.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
build_debug load_server
(configure_and_build asan corvane-server) >"$lab_root/build-asan.log" 2>&1 ||
  { tail -30 "$lab_root/build-asan.log" >&2; exit 1; }
work=$lab_root/soak
rm -rf "$work"; mkdir -p "$work"
rate=2000
login_rate=300  # the ASan build answers a faster burst too late, and clients give up
ulimit -n "$(ulimit -Hn)"
code=0
ASAN_OPTIONS=detect_leaks=1 "$debug_bin/bench/load_server" --server "$CORVANE_BUILD_ROOT/asan/server/corvane-server" \
  --clients "$soak_clients" --rate "$rate" --login-rate "$login_rate" --seconds $((soak_minutes * 60)) --interval 60 \
  >"$work/load.log" 2>"$work/server-stderr.log" || code=$?
leaks=$(grep -c 'ERROR: LeakSanitizer' "$work/server-stderr.log" || true)
sanitizer=$(grep -c 'ERROR: AddressSanitizer\|runtime error:' "$work/server-stderr.log" || true)
{
  echo "## Soak"
  echo
  echo 'Command: `scripts/lab --soak-minutes '"$soak_minutes"' --soak-clients '"$soak_clients"' soak`'
  echo "(\`load_server --clients $soak_clients --rate $rate --login-rate $login_rate --interval 60\` against the ASan+UBSan"
  echo "\`corvane-server\`: heartbeats and 20 % relays to other simulated clients, open loop)."
  [[ $soak_minutes -lt 30 ]] && echo && echo "**Short run: $soak_minutes minutes, not the 30 minutes the lab runs by default.**"
  echo
  echo '```'
  cat "$work/load.log"
  echo '```'
  echo
  echo "- LeakSanitizer reports at the server's exit: **$leaks**; other sanitizer findings: **$sanitizer**"
  echo "- load_server exit code: $code"
} | section soak
[[ $code -eq 0 && $leaks -eq 0 && $sanitizer -eq 0 ]]
