#!/bin/bash
# The benchmarks of two builds side by side: each benchmark binary of the build before
# and of the build after, run in turn (the order alternating from round to round), and
# the medians of their counters with after / before.
#
#   bench/compare.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [FILTER]
#
# BEFORE_BUILD, AFTER_BUILD: build directories with the bench targets built (engine_bench,
# frame_bench, sharpen_bench, bench_avitool; missing ones are left out). ROUNDS: runs of
# each (default 3). FILTER: a regular expression of the binaries to run (default all).
# Counters are matched by benchmark and counter name; names that changed are mapped
# below. BENCH_FILTER, if set, is passed on as --benchmark_filter. Counters are ratios measured within one process (against a yardstick or another
# setting), speeds and times; the table says for each which way is better and marks a
# result worse by more than 5 %. Counters that describe the work and the yardsticks' own
# speeds are not judged: the yardsticks are the same code on both sides, so their change
# shows the noise. The machine's load (uptime) is printed with each run.
set -euo pipefail
before=${1:?before build directory}
after=${2:?after build directory}
rounds=${3:-3}
filter=${4:-.}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

binaries=(engine/engine_bench engine/frame_bench sharpen/sharpen_bench avitool/bench_avitool)
for round in $(seq 1 "$rounds"); do
  if ((round % 2)); then order=(before after); else order=(after before); fi
  for bin in "${binaries[@]}"; do
    [[ $bin =~ $filter ]] || continue
    for side in "${order[@]}"; do
      dir=$before
      [[ $side == after ]] && dir=$after
      exe=$dir/bench/$bin
      [[ -x $exe ]] || continue
      echo "round $round, $side: $bin ($(uptime | sed 's/.*load average: //'))" >&2
      QT_QPA_PLATFORM=offscreen "$exe" --benchmark_format=json ${BENCH_FILTER:+--benchmark_filter="$BENCH_FILTER"} \
        --benchmark_out="$out/$side.$(basename "$bin").$round.json" --benchmark_out_format=json \
        >/dev/null 2>&1 || echo "  $exe failed" >&2
    done
  done
done

python3 - "$out" <<'EOF'
import glob, json, os, re, statistics, sys
out = sys.argv[1]

# Names of the build before -> names of the build after.
bench_names = {
    # bench_avitool: the one 640 x 480 series became a table over compressors and sizes
    'BM_Uncompressed': 'BM_Run/Uncompressed/640x480', 'BM_Mjpeg': 'BM_Run/mjpeg/640x480',
}
# Counters renamed for one benchmark of the build before: (its name, counter) -> counter.
bench_counter_names = {
    # the MJPEG yardstick is now the ffmpeg program with our pixel format and quality
    ('BM_Mjpeg', 'ratio'): None, ('BM_Mjpeg', 'ffmpeg_s'): None,
    ('BM_Mjpeg', 'ratio_same_fmt'): 'ratio', ('BM_Mjpeg', 'ffmpeg_same_fmt_s'): 'ffmpeg_s',
}
counter_names = {
    # engine_bench, border pictures: "today's engine" was the engine with SSE2 lanes
    'today_Mit/s': 'sse2_Mit/s', 'avx2_x': 'one/sse2', 'w8_x': 'w8/sse2',
    'w8/plain8': 'w8/idleAll', 'w8_share': None, 'plain1_Mit/s': None, 'plain8_Mit/s': None,
    # engine_bench, default picture with fine steps 8
    'today_ms': 'sse2_ms', 'now_ms': 'all_ms', 'time_x': 'all/sse2_time', 'workers': None,
}
# Counters that only describe the work (the same on both sides), and which way is better.
neutral = re.compile(r'^(it/px|key_Mit|normal_Mit|it_ratio|threads|all_share|key_from_workers|normal_from_workers|cores_off|readback_floor_x|refused)$')
# The yardsticks themselves (the same code on both sides): their change is the noise.
yardstick = re.compile(r'^(loop_Mit/s|loop_Mpx/s|refill1_Mit/s|refillAll_Mit/s|ffmpeg_s|ffmpeg_same_fmt_s)$')
lower_better = re.compile(r'(_ms|_s|time_x|_time|time_ratio)$')
# zintorek's time / the ffmpeg program's, the read-back's cost, peak memory
lower_better_bench = {(b, c) for b in ('BM_Uncompressed', 'BM_Mjpeg') for c in ('ratio', 'ratio_same_fmt')}
lower_better_bench |= {(b, c) for b in ('BM_Run', 'BM_Peak')
                       for c in ('ratio', 'cpu_ratio', 'readback_x', 'readback_cpu_x', 'peak_x',
                                 'peak_MB', 'peak_off_MB')}

def load(side):
    runs = {}
    for path in sorted(glob.glob(os.path.join(out, side + '.*.json'))):
        with open(path) as f:
            data = json.load(f)
        for b in data.get('benchmarks', []):
            name = '/'.join(p for p in b['name'].split('/')
                            if not p.startswith('iterations:') and p not in ('manual_time', 'real_time'))
            original = name
            if side == 'before':
                name = bench_names.get(name, name)
            for key, value in b.items():
                if not isinstance(value, (int, float)) or key in (
                        'iterations', 'real_time', 'cpu_time', 'repetitions', 'repetition_index',
                        'threads', 'family_index', 'per_family_instance_index'):
                    continue
                if side == 'before' and (original, key) in bench_counter_names:
                    key = bench_counter_names[(original, key)]
                    if key is None:
                        continue
                elif side == 'before' and key in counter_names:
                    key = counter_names[key]
                    if key is None:
                        continue
                runs.setdefault((name, key), []).append(float(value))
    return runs

before, after = load('before'), load('after')
rows = []
for key in sorted(set(before) & set(after)):
    bench, counter = key
    b, a = statistics.median(before[key]), statistics.median(after[key])
    if neutral.match(counter):
        kind, worse = 'the work', False
    elif yardstick.match(counter):
        kind, worse = 'yardstick: noise', False
    else:
        lower = bool(lower_better.search(counter)) or any(
            bench.startswith(p) and counter == c for p, c in lower_better_bench)
        kind = 'lower better' if lower else 'higher better'
        change = (a / b) if b else float('inf')
        worse = change > 1.05 if lower else change < 0.95
    rows.append((bench, counter, b, a, a / b if b else float('nan'), kind, worse))

width = max((len(r[0]) for r in rows), default=10)
cwidth = max((len(r[1]) for r in rows), default=10)
print(f"{'benchmark':<{width}}  {'counter':<{cwidth}}  {'before':>10}  {'after':>10}  {'after/before':>12}  which way")
for bench, counter, b, a, ratio, kind, worse in rows:
    mark = '  WORSE' if worse else ''
    print(f"{bench:<{width}}  {counter:<{cwidth}}  {b:>10.4g}  {a:>10.4g}  {ratio:>12.3f}  {kind}{mark}")
only = sorted(set(after) - set(before))
if only:
    print('\nOnly after (new measures):')
    for bench, counter in only:
        print(f"{bench:<{width}}  {counter:<{cwidth}}  {statistics.median(after[(bench, counter)]):>10.4g}")
EOF
