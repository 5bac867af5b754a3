#!/usr/bin/env bash
# Times formsplit on three batches, next to the floors (reading and writing
# the bytes; creating the files) and to the splitters a user would script
# (awk, Python with lxml, xml_split), then on small forms whose every close
# is slow (as where an antivirus scans each new file as it is closed), on
# Linux and under Wine, and prints the tables.
#
#   bench/run.sh            full sizes (about 200 MB batches; about 15 minutes)
#   bench/run.sh --quick    a tenth of the sizes, to see that it all works;
#                           slow closes on Linux only
#   bench/run.sh --close    the slow closes only, at full size
#
# Everything runs in a RAM-backed folder (BENCH_DIR, default
# /dev/shm/formsplit-bench). FORMSPLIT=/path/to/binary skips the build;
# FORMSPLIT_BASE=/path/to/binary times another build beside it, in the same
# rounds (an earlier version, say), as "formsplit (base)";
# FORMSPLIT_BASE_REV=<commit> builds that commit of this repository as the
# base, for Linux and for Wine.
set -euo pipefail

QUICK=0 CLOSE_ONLY=0
for arg in "$@"; do
    case $arg in
        --quick) QUICK=1 ;;
        --close) CLOSE_ONLY=1 ;;
        -h|--help) sed -n '2,19s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "run.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
WORK=${BENCH_DIR:-/dev/shm/formsplit-bench}
PY=/usr/bin/python3
RUNS=10       # formsplit and the floors
ALT_RUNS=10   # awk
SLOW_RUNS=3   # lxml and xml_split: 2 to 20 seconds a run at full size

# --- tools -------------------------------------------------------------------
need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}
need_packages gcc g++ libc6-dev make cmake mawk gawk xml-twig-tools python3 python3-lxml

mkdir -p "$WORK/bin"
BIN=$WORK/bin
gcc -O2 -o "$BIN/measure" "$BENCH/measure.c"
gcc -O2 -o "$BIN/mkfiles" "$BENCH/mkfiles.c"
gcc -O2 -shared -fPIC -o "$BIN/slow_close.so" "$BENCH/slow_close/shim.c" -ldl

# build_formsplit SOURCE FOLDER: a Release build of formsplit from SOURCE in
# FOLDER (a folder left by another source tree is made anew); prints the
# binary.
build_formsplit() {
    if ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$1" "$2/CMakeCache.txt" 2>/dev/null; then
        rm -rf "$2"
    fi
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$2" --target formsplit -j 2 >/dev/null
    [[ -x $2/driver/formsplit ]] || { echo "run.sh: no formsplit binary after the build" >&2; exit 1; }
    echo "$2/driver/formsplit"
}

# The sources of FORMSPLIT_BASE_REV, unpacked anew.
BASE_SRC=
if [[ -n ${FORMSPLIT_BASE_REV:-} ]]; then
    BASE_SRC=$WORK/base-src
    rm -rf "$BASE_SRC"
    mkdir -p "$BASE_SRC"
    git -C "$REPO" archive "$FORMSPLIT_BASE_REV" | tar -x -C "$BASE_SRC"
fi

if [[ -z ${FORMSPLIT:-} ]]; then
    echo "building formsplit (Release) in $WORK/build"
    FORMSPLIT=$(build_formsplit "$REPO" "$WORK/build")
fi
if [[ -z ${FORMSPLIT_BASE:-} && -n $BASE_SRC ]]; then
    echo "building formsplit of $FORMSPLIT_BASE_REV (Release) in $WORK/base-build"
    FORMSPLIT_BASE=$(build_formsplit "$BASE_SRC" "$WORK/base-build")
fi
FORMSPLIT=$(realpath "$FORMSPLIT")
BASE=${FORMSPLIT_BASE:+$(realpath "$FORMSPLIT_BASE")}
export FORMSPLIT_REGISTRY=$WORK/no-such-registry   # so formsplit ends with status 2

DATA=$WORK/data
OUT=$WORK/out
RESULTS=$WORK/results.tsv
trap 'rm -rf "$DATA" "$OUT"' EXIT
rm -rf "$DATA" "$OUT"
mkdir -p "$DATA"
: >"$RESULTS"

# --- helpers -----------------------------------------------------------------
fail() { echo "run.sh: $*" >&2; exit 1; }

fresh_out() { rm -rf "$OUT"; mkdir "$OUT"; }

# count_files GLOB: how many files in $OUT match
count_files() { find "$OUT" -mindepth 1 -maxdepth 1 -type f -name "$1" | wc -l; }

# check_count GLOB N TOOL
check_count() {
    local got
    got=$(count_files "$1")
    [[ $got == "$2" ]] || fail "$W $3: $got files named $1, expected $2"
}

# check_forms PREFIX TOOL: the chosen form files equal, byte for byte, what
# the generator wrote down for them
check_forms() {
    local e n
    for e in "$DIR/expect"/*.Xml; do
        n=$(basename "$e" .Xml)
        cmp -s "$e" "$OUT/$1$n.Xml" || fail "$W $2: $1$n.Xml differs from the expected form $n"
    done
}

declare -A TIMES PEAK

# run_once TOOL WANTED-STATUS PREPARE CHECK [-o FILE] -- COMMAND...
# One run of COMMAND in an empty $OUT under measure (-o FILE: its standard
# output). PREPARE and CHECK are functions (or -) run before and after it,
# untimed. The time goes to TIMES[TOOL], the peak memory to PEAK[TOOL].
run_once() {
    local tool=$1 want=$2 prepare=$3 check=$4 secs kib status
    shift 4
    fresh_out
    if [[ $prepare != - ]]; then $prepare; fi
    read -r secs kib status < <("$BIN/measure" -C "$OUT" "$@" 2>"$WORK/stderr") ||
        fail "$W $tool: not measured: $(head -c 500 "$WORK/stderr")"
    [[ $status == "$want" ]] ||
        fail "$W $tool: exit status $status, expected $want: $(head -c 500 "$WORK/stderr")"
    if [[ $check != - ]]; then $check; fi
    TIMES[$tool]+="$secs "
    if ((kib > ${PEAK[$tool]:-0})); then PEAK[$tool]=$kib; fi
}

# median_of: the median of the numbers on standard input, one a line.
median_of() {
    grep . | sort -g | awk '{t[NR] = $1} END {print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'
}

# record_pairs TOOL BASE: the median, over the rounds, of TOOL's time over
# BASE's in the same round goes to the results: the two ran one after the
# other, under the same load.
record_pairs() {
    local tool=$1 base=$2 median
    [[ -n ${TIMES[$tool]:-} && -n ${TIMES[$base]:-} ]] || return 0
    median=$(paste <(tr ' ' '\n' <<<"${TIMES[$tool]}" | grep .) <(tr ' ' '\n' <<<"${TIMES[$base]}" | grep .) |
        awk '{print $1 / $2}' | median_of)
    printf '%s\tpairs\t%s\t%s\t%d\t%s\n' "$W" "$tool" "$base" "$(wc -w <<<"${TIMES[$tool]}")" "$median" >>"$RESULTS"
    printf '  %s / %s, median of the pairs: %.3f\n' "$tool" "$base" "$median"
}

# record TOOL: its fastest and median times and largest peak go to the
# results. The fastest run is the one least disturbed by the machine's other
# work, so the targets are judged on it.
record() {
    local tool=$1 runs fastest median
    [[ -n ${TIMES[$tool]:-} ]] || return 0
    runs=$(wc -w <<<"${TIMES[$tool]}")
    fastest=$(tr ' ' '\n' <<<"${TIMES[$tool]}" | grep . | sort -g | head -n 1)
    median=$(tr ' ' '\n' <<<"${TIMES[$tool]}" | median_of)
    printf '%s\t%s\t%d\t%s\t%s\t%d\n' "$W" "$tool" "$runs" "$fastest" "$median" "${PEAK[$tool]}" >>"$RESULTS"
    printf '  %-13s %d run(s)  fastest %8.3f s  median %8.3f s  peak %7.1f MiB\n' "$tool" "$runs" "$fastest" \
        "$median" "$(awk "BEGIN {print ${PEAK[$tool]} / 1024}")"
}

# make_batch W FORMS FIELDS [--one-line]: the batch of a workload in
# $DIR/batch.xml ($IN), with what its form files must hold, and its row in
# the results.
make_batch() {
    W=$1
    local forms=$2 fields=$3 oneline=${4:-} bytes
    DIR=$DATA/$W
    IN=$DIR/batch.xml
    mkdir -p "$DIR"
    "$PY" "$BENCH/gen.py" --forms "$forms" --fields "$fields" --seed 7 ${oneline:+"$oneline"} \
        --out "$IN" --sizes "$DIR/sizes" --expect-dir "$DIR/expect" \
        --expect "1,2,$((forms / 2)),$forms"
    bytes=$(stat -c %s "$IN")
    echo "$W: $forms forms, $fields field lines each${oneline:+, on one line}, $((bytes / 1000000)) MB"
    printf '%s\tinput\t%d\t%d\t%d\n' "$W" "$forms" "$bytes" "$(wc -l <"$IN")" >>"$RESULTS"
}

# formsplit writes beside its input: each run gets a link to it in $OUT.
link_input() { ln "$IN" "$OUT/batch.xml"; }
# check_formsplit, with `forms` set: the form files and the list of a split.
check_formsplit() {
    check_count 'batch[0-9]*.Xml' "$forms" formsplit
    cmp -s "$OUT/batch.Txt" <(seq -f 'batch%04g.Xml' 1 "$forms" | sed 's/$/\r/') ||
        fail "$W formsplit: batch.Txt does not list batch0001.Xml ... batch$forms.Xml"
    check_forms batch formsplit
}

# --- one workload ------------------------------------------------------------
bench_workload() {
    local forms=$2 oneline=$4
    make_batch "$@"

    check_created() { check_count '*' $((forms + 1)) create-files; }
    check_awk() { check_count 'batch[0-9]*.Xml' "$forms" awk; check_forms batch awk; }
    check_lxml() { check_count 'batch[0-9]*.Xml' "$forms" lxml; }
    # xml_split writes the main document (-0000) and one file per child of
    # the root: the Ormu block and every form.
    check_xml_split() { check_count 'batch-*.xml' $((forms + 2)) xml_split; }

    # formsplit's output is checked once before any timing counts (and after
    # every timed run too).
    TIMES=() PEAK=()
    run_once formsplit 2 link_input check_formsplit -- "$FORMSPLIT" batch.xml
    echo "  formsplit output checked: $forms files, the list, forms 1, 2, $((forms / 2)), $forms byte for byte"
    TIMES=() PEAK=()

    # The tools take turns, round after round, so that whatever else the
    # machine is doing weighs on all of them alike.
    local tools=(formsplit cat cp create-files) awk round
    if [[ -z $oneline ]]; then tools+=(mawk gawk); fi
    for ((round = 0; round < RUNS || round < ALT_RUNS || round < SLOW_RUNS; round++)); do
        if ((round < RUNS)); then
            run_once formsplit 2 link_input check_formsplit -- "$FORMSPLIT" batch.xml
            if [[ -n $BASE ]]; then
                run_once base 2 link_input check_formsplit -- "$BASE" batch.xml
            fi
            run_once cat 0 - - -o /dev/null -- cat "$IN"
            run_once cp 0 - - -- cp "$IN" .
            run_once create-files 0 - check_created -- "$BIN/mkfiles" "$DIR/sizes" batch
        fi
        if ((round < ALT_RUNS)) && [[ -z $oneline ]]; then
            for awk in mawk gawk; do
                run_once "$awk" 0 - check_awk -- env LC_ALL=C "$awk" -v base=batch -f "$BENCH/split.awk" "$IN"
            done
        fi
        if ((round < SLOW_RUNS)); then
            run_once lxml 0 - check_lxml -- "$PY" "$BENCH/split_lxml.py" "$IN" batch
            run_once xml_split 0 - check_xml_split -- xml_split -l 1 -n 4 -b batch "$IN"
        fi
    done
    for tool in "${tools[@]}" base lxml xml_split; do record "$tool"; done
    record_pairs formsplit base
    rm -rf "$DIR"
}

# --- slow closes ---------------------------------------------------------------
# Small forms (W3's kind) split with every close of a file written made to
# take 0.5, 2 and 10 ms, as where an antivirus scans each new file as it is
# closed: on Linux by slow_close/shim.c preloaded, under Wine by
# formsplit_slow_close.exe, formsplit's code over its platform wrapped to wait
# in CloseHandle (slow_close/), built from this tree and from the base's.
# Then W3's kind of batch under Wine with instant closes. The builds take
# turns, round after round.
CLOSE_DELAYS=(500 2000 10000)  # microseconds
CLOSE_RUNS=3
WINE_RUNS=10
WINE_EXE='' WINE_BASE_EXE=''

# wine_bench_build SOURCE FOLDER: formsplit_slow_close.exe of the sources
# in SOURCE, for the route's processor; prints it.
wine_bench_build() {
    cmake -S "$BENCH/slow_close" -B "$2" -DCMAKE_BUILD_TYPE=Release -DFORMSPLIT_TREE="$1" \
        -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-$WINE_CPU.cmake" >/dev/null
    cmake --build "$2" -j 2 >/dev/null
    echo "$2/formsplit_slow_close.exe"
}

# The Wine of the tests (the 32-bit build where this host runs 32-bit
# programs, else the 64-bit one), a prefix of its own and the builds.
prepare_wine() {
    "$REPO/tools/install-deps.sh"  # MinGW-w64 and Wine
    # shellcheck source=tests/wine/wine_setup.sh
    source "$REPO/tests/wine/wine_setup.sh"
    mkdir -p "$WORK/wine32" "$WORK/wine64"
    choose_wine_route "$WORK/wine32" "$WORK/wine64"
    WINE_CPU=i686
    if [[ $arch == win64 ]]; then WINE_CPU=x86_64; fi
    echo "wine: runs $runs"
    start_wine
    trap 'stop_wine; rm -rf "$DATA" "$OUT"' EXIT
    WINE_EXE=$(wine_bench_build "$REPO" "$WORK/wine-build")
    if [[ -n $BASE_SRC ]]; then WINE_BASE_EXE=$(wine_bench_build "$BASE_SRC" "$WORK/wine-base-build"); fi
}

# run_builds DELAY: one run of each build, closes taking DELAY microseconds.
run_builds() {
    local delay=$1
    run_once linux 2 link_input check_formsplit -- \
        env FORMSPLIT_CLOSE_DELAY_US="$delay" LD_PRELOAD="$BIN/slow_close.so" "$FORMSPLIT" batch.xml
    if [[ -n $BASE ]]; then
        run_once linux-base 2 link_input check_formsplit -- \
            env FORMSPLIT_CLOSE_DELAY_US="$delay" LD_PRELOAD="$BIN/slow_close.so" "$BASE" batch.xml
    fi
    run_wine_builds "$delay"
}

run_wine_builds() {
    local delay=$1
    [[ -n $WINE_EXE ]] || return 0
    run_once wine 2 link_input check_formsplit -- env FORMSPLIT_CLOSE_DELAY_US="$delay" "$wine" "$WINE_EXE" batch.xml
    if [[ -n $WINE_BASE_EXE ]]; then
        run_once wine-base 2 link_input check_formsplit -- \
            env FORMSPLIT_CLOSE_DELAY_US="$delay" "$wine" "$WINE_BASE_EXE" batch.xml
    fi
}

bench_slow_closes() {
    local forms=$1 delay round tool
    make_batch close "$forms" 3
    for delay in "${CLOSE_DELAYS[@]}"; do
        W=close-$delay TIMES=() PEAK=()
        echo "$W: every close of a file written takes $delay us"
        for ((round = 0; round < CLOSE_RUNS; round++)); do run_builds "$delay"; done
        for tool in linux linux-base wine wine-base; do record "$tool"; done
    done
    rm -rf "$DIR"
    [[ -n $WINE_EXE ]] || return 0
    forms=$2
    make_batch wine-W3 "$forms" 3
    TIMES=() PEAK=()
    for ((round = 0; round < WINE_RUNS; round++)); do run_wine_builds 0; done
    for tool in wine wine-base; do record "$tool"; done
    record_pairs wine wine-base
    rm -rf "$DIR"
}

SCALE=1 REPORT_OPTS=()
if ((QUICK)); then SCALE=10 REPORT_OPTS=(--quick); fi
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
echo "formsplit: $FORMSPLIT${BASE:+ (base: $BASE)}"
echo "work folder: $WORK"
if ((!CLOSE_ONLY)); then
    bench_workload W1 $((20000 / SCALE)) 122 ""
    bench_workload W2 $((20000 / SCALE)) 122 --one-line
    bench_workload W3 $((70000 / SCALE)) 3 ""
fi
if ((!QUICK || CLOSE_ONLY)); then prepare_wine; fi
bench_slow_closes $((2000 / SCALE)) $((5000 / SCALE))

echo
cpu=$(sed -n 's/^model name\t*: *//p' /proc/cpuinfo | head -n 1)
mem=$(awk '/^MemTotal/ {printf "%.0f", $2 / 1048576}' /proc/meminfo)
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores ($cpu), $mem GiB;" \
     "Debian $(cat /etc/debian_version); load average at start $LOAD"
echo
"$PY" "$BENCH/report.py" "${REPORT_OPTS[@]}" "$RESULTS"
