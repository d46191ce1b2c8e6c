# The whole test suite in the ASan+UBSan build (scripts/test asan): its time,
# what passed, failed or was skipped, and whether any server or client a test
# started outlived the run.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
work=$lab_root/asan
rm -rf "$work"; mkdir -p "$work"
asan_bin=$CORVANE_BUILD_ROOT/asan
start=$SECONDS
(configure_and_build asan) >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; exit 1; }
built=$((SECONDS - start))
code=0
(cd "$asan_bin" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") >"$work/ctest.log" 2>&1 || code=$?
ran=$((SECONDS - start - built))
summary=$(grep -E '^[0-9]+% tests passed' "$work/ctest.log" || echo "no summary (ctest exit code $code)")
not_passed=$(grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|Not Run|Skipped|Disabled|SEGFAULT|Subprocess aborted|Exception)' \
  "$work/ctest.log" || true)
# Children of tests end with them; anything of this build still running now outlived its test.
sleep 2
left=$(pgrep -af "$asan_bin/" || true)
{
  echo "## Sanitizer suite"
  echo
  echo 'Command: `scripts/lab asan` (`scripts/test asan`: the whole suite in the ASan + UBSan'
  echo "build, \`ctest -j $jobs\`)."
  echo
  echo "- build: $built s (incremental or from ccache as the build folder stood); tests: $ran s"
  echo "- $summary"
  if [[ -n $not_passed ]]; then
    echo "- not passed or skipped:"
    echo
    echo '```'
    echo "$not_passed"
    echo '```'
  fi
  if [[ -n $left ]]; then
    echo "- processes of the ASan build still running after the run:"
    echo
    echo '```'
    echo "$left"
    echo '```'
  else
    echo "- processes of the ASan build still running after the run: none"
  fi
} | section asan
[[ $code -eq 0 && -z $left ]]
