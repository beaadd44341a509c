#!/usr/bin/env bash
# Measures what an mcmerge run costs on generated scenarios, against the I/O
# floor of the same job. Usage:
#
#   bench/run.sh [--runs N] [--seed S] [--variants A,B,...] [--baseline TOOL] [--writer MB] [--keep] SCENARIO...
#
# SCENARIO is small, year, decade, trickle-small or trickle-decade; `bench/run.sh
# year decade` and `bench/run.sh trickle-small trickle-decade` reproduce the
# figures of bench/README.md.
#
# Builds Release mcmerge and the bench tools, writes each scenario once, then
# runs every variant on its own fresh copy of the scenario, interleaved round
# by round (mcmerge, floor, mcmerge, floor, ...), because the machine is shared
# and noisy: ratios of neighbouring runs are steadier than absolute times.
# Preparing a copy is not timed. Results go to build/bench-release/results/.
# With --writer MB every timed run has another program beside it writing MB
# megabytes to the same disk (dd with a flush at its end, started a second
# before the run, stopped and its file removed after it), as when a backup or
# a copy of the archive runs at the same hour.
#
# Variants, all on the same scenario with its backup directory:
#   mcmerge         the tool as shipped, standard output redirected to a log file
#   floor           the least system work of the job: moves, listings, reads,
#                   one small file per kiln run; no backups, no fsync, no console
#   mcmerge-nosync  the tool with fsync, fdatasync, syncfs and sync made no-ops
#                   by a preloaded shim (a measurement of durability's share,
#                   never a way to run it)
#   mcmerge-perfile the tool with every file system reporting itself as FAT by
#                   a preloaded shim, so that each file is flushed on its own as
#                   where a whole-file-system flush is not used
#   floor-backup    the floor plus a backup copy of every incoming file
#   floor-durable   the floor plus backups, each copy and small file fsync'ed
#                   before being renamed into place, as the tool does
#   script          bench/plain_merge.py: the plain Python script of the same
#                   job that promises nothing (no fsync, no checks), its output
#                   redirected to a log file
#   baseline        another build of the tool, given by --baseline (an earlier
#                   version, say), run as mcmerge is, so that both are timed in
#                   the same rounds; only with --baseline
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

runs=5
seed=20240601
keep=false
baseline=
writer_mb=0
scenarios=()
variants=(mcmerge floor mcmerge-nosync floor-backup floor-durable script)
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=true; shift ;;
    --variants) IFS=, read -r -a variants <<<"$2"; shift 2 ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --writer) writer_mb=$2; shift 2 ;;
    small|year|decade|trickle-small|trickle-decade) scenarios+=("$1"); shift ;;
    *) echo "usage: bench/run.sh [--runs N] [--seed S] [--variants A,B,...] [--baseline TOOL] [--writer MB] [--keep] small|year|decade|trickle-small|trickle-decade..." >&2; exit 1 ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || scenarios=(year)
[ "$runs" -ge 1 ] || { echo "--runs must be at least 1" >&2; exit 1; }
[[ "$writer_mb" =~ ^[0-9]+$ ]] || { echo "--writer takes a number of megabytes" >&2; exit 1; }
for variant in "${variants[@]}"; do
  case $variant in
    mcmerge|floor|mcmerge-nosync|mcmerge-perfile|floor-backup|floor-durable|script|report|report-verify) ;;
    baseline) [ -x "$baseline" ] || { echo "the baseline variant needs --baseline TOOL" >&2; exit 1; } ;;
    *) echo "unknown variant $variant" >&2; exit 1 ;;
  esac
done

build=$repo/build/bench-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMCMERGE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j 2 --target mcmerge mcmerge-report mcmerge_bench_scenario mcmerge_io_floor \
  mcmerge_bench_measure mcmerge_no_fsync_shim mcmerge_per_file_flush_shim >/dev/null
tool=$build/mcmerge
report_tool=$build/mcmerge-report
# The system's Python, as on a mill's server: a version manager's shim first in
# PATH would add its own start-up, about a second, to every run of the script.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)
tools=$build/bench
results=$build/results
mkdir -p "$results"

work=$(mktemp -d "${BENCH_WORK_ROOT:-/tmp}/mcmerge-bench.XXXXXX")
cleanup() {
  if $keep; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A fresh copy of a scenario that shares every file with the original by hard
# links, which is fast and leaves the page cache as warm as the original's:
# neither program writes into an existing file but the lock file, which is the
# copy's own, they only rename, create and delete. The summaries the runs rewrite are real copies all the same, so that
# even a program that rewrote them in place could not change the original.
prepare_copy() {
  local master=$1 copy=$2
  rm -rf "$copy"
  mkdir -p "$copy"
  cp -al "$master/input" "$master/merge" "$master/backup" "$copy/"
  (cd "$master/merge" && xargs cp --remove-destination -t "$copy/merge" < "$master/rewritten-summaries.txt")
  # A mill's archive has seen a run before, and a run that ended cleanly left
  # its mark in the lock file: a run with nothing to merge leaves it here too.
  mkdir "$copy/nothing-new"
  "$tool" "$copy/nothing-new" "$copy/merge" >/dev/null
  rmdir "$copy/nothing-new"
  # Let the copy's metadata reach the disk now, not during the timed run.
  sync
}

run_variant() {
  local variant=$1 copy=$2 result=$3 log=$4
  local -a command
  case $variant in
    mcmerge|mcmerge-nosync|mcmerge-perfile) command=("$tool" "$copy/input" "$copy/merge" "$copy/backup") ;;
    baseline) command=("$baseline" "$copy/input" "$copy/merge" "$copy/backup") ;;
    floor) command=("$tools/mcmerge_io_floor" "$copy/input" "$copy/merge") ;;
    floor-backup) command=("$tools/mcmerge_io_floor" --backup "$copy/backup" "$copy/input" "$copy/merge") ;;
    floor-durable) command=("$tools/mcmerge_io_floor" --backup "$copy/backup" --durable "$copy/input" "$copy/merge") ;;
    script) command=("$python" "$repo/bench/plain_merge.py" "$copy/input" "$copy/merge" "$copy/backup") ;;
    report) command=("$report_tool" "$copy/merge") ;;
    report-verify) command=("$report_tool" --verify "$copy/merge") ;;
  esac
  if [ "$variant" = mcmerge-nosync ]; then
    LD_PRELOAD=$tools/libmcmerge_no_fsync_shim.so "$tools/mcmerge_bench_measure" "$result" -- "${command[@]}" >"$log"
  elif [ "$variant" = mcmerge-perfile ]; then
    LD_PRELOAD=$tools/libmcmerge_per_file_flush_shim.so "$tools/mcmerge_bench_measure" "$result" -- "${command[@]}" >"$log"
  else
    "$tools/mcmerge_bench_measure" "$result" -- "${command[@]}" >"$log"
  fi
}

# The report's figure after `label` in an mcmerge log.
report_count() {
  grep -F "$2" "$1" | sed 's/.* //'
}

for scenario in "${scenarios[@]}"; do
  echo "=== writing scenario $scenario (seed $seed)"
  "$tools/mcmerge_bench_scenario" "$scenario" "$seed" "$work/$scenario/master"
  sed 's/^/    /' "$work/$scenario/master/scenario.txt"
  : >"$results/$scenario.tsv"
done

# The tool's own resident size when it does nothing but print its usage: what
# any run of it costs before it touches a file.
"$tools/mcmerge_bench_measure" "$work/baseline" -- "$tool" >/dev/null || true
baseline_rss_kib=$(awk '$1 == "maxrss_kib" {print $2}' "$work/baseline")

for round in $(seq 1 "$runs"); do
  for scenario in "${scenarios[@]}"; do
    for variant in "${variants[@]}"; do
      master=$work/$scenario/master
      copy=$work/$scenario/copy
      prepare_copy "$master" "$copy"
      result=$work/result
      log=$work/$scenario/$variant.log
      writer=
      if [ "$writer_mb" -gt 0 ]; then
        dd if=/dev/zero of="$work/writer" bs=1M count="$writer_mb" conv=fsync status=none &
        writer=$!
        sleep 1
      fi
      ran=true
      run_variant "$variant" "$copy" "$result" "$log" || ran=false
      if [ -n "$writer" ]; then
        kill "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
        rm -f "$work/writer"
      fi
      if ! $ran; then
        echo "$variant failed on $scenario; its output:" >&2
        tail -n 20 "$log" >&2
        exit 2
      fi
      case $variant in
        mcmerge*|script|baseline) tail -n 3 "$log" | grep -q '^Done!$' || { echo "$variant did not finish on $scenario" >&2; exit 2; } ;;
      esac
      awk -v scenario="$scenario" -v variant="$variant" -v round="$round" '
        {value[$1] = $2}
        END {printf "%s\t%s\t%d\t%.6f\t%.6f\t%d\n", scenario, variant, round, value["wall_s"],
             value["user_s"] + value["sys_s"], value["maxrss_kib"]}' "$result" >>"$results/$scenario.tsv"
      printf '%-7s round %d %-15s %s\n' "$scenario" "$round" "$variant" "$(awk '{printf "%s %s  ", $1, $2}' "$result")"
    done
  done
done
rm -rf "$work"/*/copy

# Median, least and most of the first n elements of an awk array.
awk_statistics='
  function median(list, n,  sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j-1] > sorted[j]; j--) {
      t = sorted[j]; sorted[j] = sorted[j-1]; sorted[j-1] = t
    }
    return n % 2 ? sorted[(n+1)/2] : (sorted[n/2] + sorted[n/2+1]) / 2
  }
  function least(list, n,  i, m) { m = list[1]; for (i = 2; i <= n; i++) if (list[i] < m) m = list[i]; return m }
  function most(list, n,  i, m) { m = list[1]; for (i = 2; i <= n; i++) if (list[i] > m) m = list[i]; return m }
'

summarize() {
  local scenario=$1
  local log=$work/$scenario/mcmerge.log
  local files= values= largest=0
  if [ -f "$log" ]; then
    files=$(report_count "$log" "Number of .mc data files processed")
    values=$(report_count "$log" "Number of individual moisture board values")
    largest=$(sed -n 's/^-> boards=\([0-9]*\),.*/\1/p' "$log" | sort -n | tail -n 1)
  fi
  echo
  echo "=== $scenario: $runs runs per variant; each run read $files data files holding $values board values"
  awk -F'\t' -v files="$files" -v values="$values" -v largest="$largest" -v baseline="$baseline_rss_kib" "$awk_statistics"'
    {
      k = ++count[$2]; wall[$2, k] = $4; cpu[$2, k] = $5; rss[$2, k] = $6; byRound[$2, $3] = $4
      if (!($2 in seen)) { seen[$2] = 1; order[++variants] = $2 }
    }
    END {
      printf "%-15s %22s %22s %20s %12s %14s\n", "variant", "wall s: median (min-max)", "cpu s: median (min-max)",
             "peak RSS MiB (max)", "files/s", "values/s"
      for (v = 1; v <= variants; v++) {
        name = order[v]; n = count[name]
        for (i = 1; i <= n; i++) { w[i] = wall[name, i]; c[i] = cpu[name, i]; r[i] = rss[name, i] }
        medianWall[name] = median(w, n)
        printf "%-15s %8.3f (%.3f-%.3f) %8.3f (%.3f-%.3f) %9.2f (%.2f) %12.0f %14.0f\n", name,
               medianWall[name], least(w, n), most(w, n), median(c, n), least(c, n), most(c, n),
               median(r, n) / 1024, most(r, n) / 1024, files / medianWall[name], values / medianWall[name]
        if (name == "mcmerge") peakRss = most(r, n)
      }
      print ""
      pairCount = split("mcmerge/floor mcmerge-nosync/floor-backup mcmerge/floor-durable mcmerge/mcmerge-nosync mcmerge-perfile/mcmerge mcmerge/script script/mcmerge baseline/mcmerge", pairs, " ")
      for (p = 1; p <= pairCount; p++) {
        split(pairs[p], side, "/")
        if (!(side[1] in medianWall) || !(side[2] in medianWall)) continue
        n = 0
        for (round = 1; round <= count[side[1]]; round++) {
          if ((side[1], round) in byRound && (side[2], round) in byRound) ratio[++n] = byRound[side[1], round] / byRound[side[2], round]
        }
        printf "ratio %-28s of medians %6.2f; per round: median %6.2f (%.2f-%.2f)\n", pairs[p],
               medianWall[side[1]] / medianWall[side[2]], median(ratio, n), least(ratio, n), most(ratio, n)
      }
      if (("mcmerge" in medianWall) && ("mcmerge-nosync" in medianWall)) {
        printf "share of fsync in the median mcmerge wall time: %.0f%%\n",
               100 * (medianWall["mcmerge"] - medianWall["mcmerge-nosync"]) / medianWall["mcmerge"]
      }
      budget = 4 * largest / 1024
      if ("mcmerge" in medianWall)
        printf "peak RSS of mcmerge: %.2f MiB, %.2f MiB above its own idle %.2f MiB; largest kiln run read: %d values (4 bytes each: %.0f KiB)\n",
               peakRss / 1024, (peakRss - baseline) / 1024, baseline / 1024, largest, budget
    }' "$results/$scenario.tsv" | tee "$results/$scenario.summary"
  # The files/s and values/s columns count what mcmerge read; the verification
  # reads every data file of the archive, so its cost per file is its own line.
  local verify_log=$work/$scenario/report-verify.log
  if [ -f "$verify_log" ]; then
    local checked
    checked=$(sed -n 's/^Checked .* against \([0-9]*\) data files .*/\1/p' "$verify_log")
    awk -F'\t' -v files="$checked" "$awk_statistics"'
      $2 == "report-verify" { wall[++n] = $4 }
      END {
        m = median(wall, n)
        printf "report-verify read %d data files in a median %.3f s: %.1f us per file\n", files, m, 1e6 * m / files
      }' "$results/$scenario.tsv" | tee -a "$results/$scenario.summary"
  fi
}

for scenario in "${scenarios[@]}"; do summarize "$scenario"; done

# The archive's growth should barely change the cost. Runs of the two archives
# in the same round ran side by side, so their ratio is the steadier figure
# when both were measured in this invocation.
growth() {
  local small=$1 big=$2
  [ -s "$results/$small.tsv" ] && [ -s "$results/$big.tsv" ] || return 0
  echo
  awk -F'\t' -v small="$small" -v big="$big" "$awk_statistics"'
    $2 ~ /^mcmerge|^baseline/ { k = ++count[$1, $2]; wall[$1, $2, k] = $4; cpu[$1, $2, k] = $5; byRound[$1, $2, $3] = $4 }
    END {
      split("mcmerge mcmerge-nosync mcmerge-perfile baseline", names, " ")
      for (v = 1; v <= 4; v++) {
        name = names[v]; ny = count[small, name]; nd = count[big, name]
        if (!ny || !nd) continue
        for (i = 1; i <= ny; i++) { yw[i] = wall[small, name, i]; yc[i] = cpu[small, name, i] }
        for (i = 1; i <= nd; i++) { dw[i] = wall[big, name, i]; dc[i] = cpu[big, name, i] }
        printf "%s/%s %-15s wall %.3f / %.3f = %.2f; cpu %.3f / %.3f = %.2f", big, small, name, median(dw, nd),
               median(yw, ny), median(dw, nd) / median(yw, ny), median(dc, nd), median(yc, ny),
               median(dc, nd) / median(yc, ny)
        n = 0
        for (round = 1; round <= nd; round++) {
          if ((small, name, round) in byRound && (big, name, round) in byRound)
            ratio[++n] = byRound[big, name, round] / byRound[small, name, round]
        }
        if (n) printf "; wall per round: median %.2f (%.2f-%.2f)", median(ratio, n), least(ratio, n), most(ratio, n)
        print ""
      }
    }' "$results/$small.tsv" "$results/$big.tsv" | tee "$results/$big-$small.summary"
}
growth year decade
growth trickle-small trickle-decade
