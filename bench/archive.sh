#!/usr/bin/env bash
# Archiving benchmark: the archiver component (driven by vykonar through a
# PARADOX_R task) against `zip -r -6` and `bsdtar -a -cf x.zip` on the same
# generated folder of about 500 MB, in the same run: wall time, peak memory
# (maximum resident set size) and archive size, with ratios against zip.
# The component runs with all cores (ZNX_ARCHIVE_THREADS unset), with one
# and with two workers; the three archives must be byte for byte the same.
# Then one 2 GB file alone (its blocks compressed in parallel) against
# `gzip -6` of that file, and the peak memory for a 5 GB sparse file.
#
#   bench/archive.sh [build-folder] [rounds]
#
# The data lives in <build>/bench-archive (kept between runs; delete it to
# generate it again). Not part of the test suite. With ARCHIVE_ROWS=1 the
# result is printed as rows "figure|ours|baseline|ratio|target|met" for
# bench/report (bench/report.d/archive.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-3}
work="$build/bench-archive"
data="$work/data"
out="$work/out"

for tool in /usr/bin/time zip bsdtar unzip python3; do
  command -v "$tool" >/dev/null || { echo "archive.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$build/runner/vykonar" ] && [ -f "$build/archiver/znx-archivace.so" ] ||
  { echo "archive.sh: build vykonar and znx-archivace in $build first" >&2; exit 1; }

if [ ! -f "$work/.generated" ]; then
  echo "generating the data in $data ..." >&2
  rm -rf "$work"
  mkdir -p "$data"
  python3 - "$data" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20241)
names = ["Novák", "Svoboda", "Dvořák", "Černý", "Procházka", "Kučera", "Veselý", "Horák", "Němec", "Marek"]
towns = ["Praha", "Brno", "Ostrava", "Plzeň", "Liberec", "Olomouc", "Zlín", "Kladno"]
items = ["šroub M6", "matice M6", "podložka", "hřebík 80", "kolík", "vrut 4x40", "hmoždinka"]
def chunk(seed, size):
    r = random.Random(seed)
    rows, n, i = [], 0, 0
    while n < size:
        i += 1
        row = "%08d;%s;%s;%04d-%02d-%02d;%10.2f;%s;%5d;%s\r\n" % (
            i, r.choice(names), r.choice(towns), r.randint(2015, 2024), r.randint(1, 12),
            r.randint(1, 28), r.uniform(0, 99999), r.choice(items), r.randint(0, 20000), r.choice("ABCDX"))
        rows.append(row)
        n += len(row.encode())
    return "".join(rows).encode()[:size]
chunks = [chunk(s, 4 << 20) for s in range(8)]
def table(path, mb):
    with open(path, "wb") as f:
        for k in range(mb // 4):
            f.write(chunks[rnd.randrange(len(chunks))])
def blob(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 8 << 20)
            f.write(os.urandom(n))
            left -= n
os.makedirs(f"{root}/tabulky", exist_ok=True)
os.makedirs(f"{root}/prilohy", exist_ok=True)
os.makedirs(f"{root}/male", exist_ok=True)
for i in range(48):
    table(f"{root}/tabulky/T{i:03d}.DB", 4)                 # 192 MB of tables
table(f"{root}/tabulky/HLAVNI.DB", 100)                    # one large table
for i in range(40):
    blob(f"{root}/prilohy/scan{i:03d}.jpg", 1 << 20)       # 40 MB of small blobs
blob(f"{root}/prilohy/video.bin", 120 << 20)               # one large blob
for i in range(2000):
    with open(f"{root}/male/z{i:04d}.txt", "wb") as f:     # many small files
        f.write(chunks[i % 8][i * 997 % (1 << 20):][:rnd.randint(100, 20000)])
for i in range(5):
    with open(f"{root}/tabulky/T{i:03d}.LCK", "wb") as f:
        f.write(b"lock")
PY
  touch "$work/.generated"
fi
if [ ! -f "$work/.generated-big" ]; then
  echo "generating the 2 GB file and the 5 GB sparse file ..." >&2
  rm -rf "$work/big" "$work/sparse"
  mkdir -p "$work/big" "$work/sparse"
  # 2 GB of table rows: the tables of the data folder over and over.
  python3 - "$data/tabulky" "$work/big/VELKA.DB" <<'PY'
import glob, sys
parts = [open(p, "rb").read() for p in sorted(glob.glob(sys.argv[1] + "/T0*.DB"))]
with open(sys.argv[2], "wb") as f:
    left, i = 2 << 30, 0
    while left:
        b = parts[(i * 7) % len(parts)][: left]
        f.write(b)
        left -= len(b)
        i += 1
PY
  truncate -s 5G "$work/sparse/RIDKY.DB"
  printf 'konec' >>"$work/sparse/RIDKY.DB"
  touch "$work/.generated-big"
fi
log() { [ "${ARCHIVE_ROWS:-}" = 1 ] || echo "$@"; }
log "data: $(du -sb "$data" | cut -f1) bytes in $(find "$data" -type f | wc -l) files"
find "$data" -type f -exec cat {} + >/dev/null # warm the page cache

mkdir -p "$out"
runner="$work/runner"
rm -rf "$runner"
mkdir -p "$runner"
cp "$build/runner/vykonar" "$runner/"
cp "$build/archiver/znx-archivace.so" "$runner/"
{
  printf '[BENCH]\r\nNAME=bench\r\nTYPE=PARADOX_R\r\nSQL=BACKUP REPORT "%s" ZIP\r\nCATALOG0=%s\r\n' "$out" "$data"
  printf '[BIG]\r\nNAME=big\r\nTYPE=PARADOX\r\nSQL=BACKUP SHARED "%s" ZIP\r\nCATALOG0=%s\r\n' "$out" "$work/big"
  printf '[SPARSE]\r\nNAME=sparse\r\nTYPE=PARADOX\r\nSQL=BACKUP SHARED "%s" ZIP\r\nCATALOG0=%s\r\n' "$out" "$work/sparse"
} >"$runner/vykonar.ini"
cores=$(nproc)

# measure <label> <archive> <command...>: one timed run; prints
# "label wall-seconds cpu-seconds peak-kbytes size"
measure() {
  local label=$1 archive=$2
  shift 2
  rm -f "$archive"
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
  local wall cpu rss size
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {s+=$2} END {print s}' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  size=$(stat -c %s "$archive")
  echo "$label $wall $cpu $rss $size"
}

# component <label> <task> <archive> <threads or "">: one timed run of vykonar
component() {
  local label=$1 task=$2 archive=$3 threads=$4
  if [ -n "$threads" ]; then
    measure "$label" "$archive" env ZNX_ARCHIVE_THREADS="$threads" "$runner/vykonar" "/A$task"
  else
    measure "$label" "$archive" env -u ZNX_ARCHIVE_THREADS "$runner/vykonar" "/A$task"
  fi
  grep -q "proběhlo OK" "$runner/vykonar.log" || { echo "the component run failed:" >&2; cat "$runner/vykonar.log" >&2; exit 1; }
  : >"$runner/vykonar.log"
}

results="$work/results.txt"
: >"$results"
for ((r = 1; r <= rounds; r++)); do
  component component "BENCH" "$out/REPORT.ZIP" "" >>"$results"
  cp "$out/REPORT.ZIP" "$out/all.zip"
  component component-1 "BENCH" "$out/REPORT.ZIP" 1 >>"$results"
  cmp -s "$out/REPORT.ZIP" "$out/all.zip" || { echo "1 worker and $cores differ" >&2; exit 1; }
  component component-2 "BENCH" "$out/REPORT.ZIP" 2 >>"$results"
  cmp -s "$out/REPORT.ZIP" "$out/all.zip" || { echo "2 workers and $cores differ" >&2; exit 1; }
  (cd "$work" && measure zip "$out/zip.zip" zip -r -6 -q "$out/zip.zip" data) >>"$results"
  (cd "$work" && measure bsdtar "$out/bsdtar.zip" bsdtar -a -cf "$out/bsdtar.zip" data) >>"$results"
done
unzip -tq "$out/REPORT.ZIP" >/dev/null || { echo "the component's archive does not test OK" >&2; exit 1; }
# One 2 GB file alone, and the 5 GB sparse file (peak memory), one round each.
cat "$work/big/VELKA.DB" >/dev/null
component big "BIG" "$out/SHAREDbig.ZIP" "" >>"$results"
measure gzip "$out/big.gz" sh -c 'gzip -6 -c "$1" >"$2"' gzip "$work/big/VELKA.DB" "$out/big.gz" >>"$results"
component sparse "SPARSE" "$out/SHAREDsparse.ZIP" "" >>"$results"
unzip -tq "$out/SHAREDbig.ZIP" >/dev/null || { echo "the 2 GB file's archive does not test OK" >&2; exit 1; }
rm -f "$out/big.gz" "$out/all.zip"
# The check of the finished archive, alone (it is part of every component run above).
verify=-
if [ -x "$build/bench/bench_verify" ]; then
  verify=$("$build/bench/bench_verify" "$out/REPORT.ZIP" 3)
fi
echo "verify $verify" >>"$results"

if [ "${ARCHIVE_ROWS:-}" = 1 ]; then
  python3 - "$results" "$cores" <<'PY'
import statistics, sys
runs = {}
verify = None
for line in open(sys.argv[1]):
    if line.startswith("verify "):
        verify = None if line.split()[1] == "-" else float(line.split()[1])
        continue
    label, wall, cpu, rss, size = line.split()
    runs.setdefault(label, []).append((float(wall), float(cpu), int(rss), int(size)))
w = {k: statistics.median(x[0] for x in v) for k, v in runs.items()}
peak = lambda k: max(x[2] for x in runs[k]) / 1024
size = {k: v[-1][3] for k, v in runs.items()}
yes = lambda ok: "yes" if ok else "NO"
cores = int(sys.argv[2])
limit = 64 + 8 * cores
print("archive ~500 MB: component, %d cores vs zip -r -6 (s)|%.2f|%.2f|%.2f|<= 0.50|%s" % (cores, w["component"], w["zip"], w["component"] / w["zip"], yes(w["component"] <= 0.50 * w["zip"])))
print("archive ~500 MB: bsdtar -a (s, for reference)|%.2f|%.2f|%.2f|-|-" % (w["bsdtar"], w["zip"], w["bsdtar"] / w["zip"]))
print("archive ~500 MB: size, component vs zip (MB)|%.1f|%.1f|%.3f|<= 1.01|%s" % (size["component"] / 1e6, size["zip"] / 1e6, size["component"] / size["zip"], yes(size["component"] <= 1.01 * size["zip"])))
print("archive ~500 MB: 2 workers vs 1 worker (s, speed-up)|%.2f|%.2f|%.2f|>= 1.70|%s" % (w["component-2"], w["component-1"], w["component-1"] / w["component-2"], yes(w["component-1"] >= 1.70 * w["component-2"])))
print("archive ~500 MB: component peak memory (MB)|%.1f|-|-|< %d|%s" % (peak("component"), limit, yes(peak("component") < limit)))
print("one 2 GB file: component, %d cores vs gzip -6 (s)|%.2f|%.2f|%.2f|<= 0.60|%s" % (cores, w["big"], w["gzip"], w["big"] / w["gzip"], yes(w["big"] <= 0.60 * w["gzip"])))
print("one 2 GB file: size, component vs gzip -6 (MB)|%.1f|%.1f|%.3f|<= 1.01|%s" % (size["big"] / 1e6, size["gzip"] / 1e6, size["big"] / size["gzip"], yes(size["big"] <= 1.01 * size["gzip"])))
print("one 2 GB file: component peak memory (MB)|%.1f|-|-|< %d|%s" % (peak("big"), limit, yes(peak("big") < limit)))
print("5 GB sparse file: component peak memory (MB)|%.1f|-|-|< %d|%s" % (peak("sparse"), limit, yes(peak("sparse") < limit)))
if verify is not None:
    print("archive ~500 MB: verification before replacing, of component run (s)|%.2f|%.2f|%.2f|- (included above)|-" % (verify, w["component"], verify / w["component"]))
PY
  exit 0
fi

echo
echo "median of $rounds rounds (peak memory: the largest)"
printf '%-12s %9s %9s %9s %13s %10s %10s %10s\n' tool "wall s" "cpu s" "peak MB" "archive bytes" "wall/zip" "cpu/zip" "size/zip"
python3 - "$results" <<'PY'
import statistics, sys
runs = {}
verify = None
for line in open(sys.argv[1]):
    if line.startswith("verify "):
        verify = None if line.split()[1] == "-" else float(line.split()[1])
        continue
    label, wall, cpu, rss, size = line.split()
    runs.setdefault(label, []).append((float(wall), float(cpu), int(rss), int(size)))
med = {k: (statistics.median(x[0] for x in v), statistics.median(x[1] for x in v), max(x[2] for x in v), v[-1][3])
       for k, v in runs.items()}
zw, zc, _, zs = med["zip"]
for k in ("component", "component-1", "component-2", "zip", "bsdtar", "big", "gzip", "sparse"):
    w, c, r, s = med[k]
    print("%-12s %9.2f %9.2f %9.1f %13d %10.2f %10.2f %10.3f" % (k, w, c, r / 1024, s, w / zw, c / zc, s / zs))
if verify is not None:
    print("verification of the component's archive before it replaces the old one: %.2f s (%.0f%% of the component's run)"
          % (verify, 100 * verify / med["component"][0]))
PY
