# Every libFuzzer target in turn for $fuzz_secs seconds (scripts/fuzz all);
# new inputs that add coverage and are small are copied into tests/fuzz/corpus,
# which the suite replays.
set -euo pipefail
source "$(dirname "$0")/../env.sh"
source "$top/scripts/lab.d/common.sh"
work=$lab_root/fuzz
mkdir -p "$work"
code=0
"$top/scripts/fuzz" all "$fuzz_secs" >"$work/fuzz.log" 2>&1 || code=$?
# Keep what a merge says adds coverage beyond the repository's corpus, up to 2 KB an input.
kept=0
rows=()
bin=$CORVANE_BUILD_ROOT/fuzz/tests/fuzz
for target in $(cd "$top/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | sort); do
  seeds=$top/tests/fuzz/corpus/${target#fuzz_}
  found=$CORVANE_BUILD_ROOT/fuzz/corpus/$target
  execs=$(awk -v t="== $target:" '$0 ~ t {on=1; next} /^== /{on=0} on' "$work/fuzz.log" |
    grep -Eo 'stat::number_of_executed_units: [0-9]+' | grep -Eo '[0-9]+' || echo "?")
  cov=$(awk -v t="== $target:" '$0 ~ t {on=1; next} /^== /{on=0} on' "$work/fuzz.log" |
    grep -Eo 'cov: [0-9]+' | tail -1 | grep -Eo '[0-9]+' || echo "?")
  added=0
  if [[ -d $found ]]; then
    small=$work/small-$target
    rm -rf "$small" "$work/new-$target"; mkdir -p "$small" "$work/new-$target" "$seeds"
    find "$found" -type f -size -2049c -exec cp {} "$small/" \;
    # -merge=1 copies into the first folder only the inputs that add coverage to it.
    cp -r "$seeds/." "$work/new-$target/" 2>/dev/null || true
    before=$(ls "$work/new-$target" | wc -l)
    "$bin/$target" -merge=1 "$work/new-$target" "$small" >"$work/merge-$target.log" 2>&1 || true
    for f in "$work/new-$target"/*; do
      name=$(basename "$f")
      [[ -e $seeds/$name ]] && continue
      cp "$f" "$seeds/$name"; added=$((added + 1))
    done
  fi
  kept=$((kept + added))
  rows+=("| $target | $execs | $cov | $added |")
done
findings=$(grep -c '^==[0-9]*==ERROR\|^SUMMARY: ' "$work/fuzz.log" || true)
{
  echo "## Fuzzing"
  echo
  echo 'Command: `scripts/lab --fuzz-secs '"$fuzz_secs"' fuzz` (`scripts/fuzz all '"$fuzz_secs"'`: clang,'
  echo "ASan + UBSan, each target for $fuzz_secs s, seeded with tests/fuzz/corpus)."
  [[ $fuzz_secs -lt 600 ]] && echo && echo "**Short run: $fuzz_secs s per target, not the 600 s the lab runs by default.**"
  echo
  echo "| target | inputs run | coverage (edges) | inputs kept in tests/fuzz/corpus |"
  echo "|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "- sanitizer or crash findings: **$findings** (exit code of scripts/fuzz: $code)"
} | section fuzz
[[ $code -eq 0 ]]
