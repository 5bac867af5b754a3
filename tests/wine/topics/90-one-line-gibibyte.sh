# shellcheck shell=bash source-path=SCRIPTDIR/..
# A batch of a gibibyte on one line, split by the product: every form file
# checked, and the time and the peak memory of the formsplit process
# printed, the peak held under a bound.
# shellcheck source=fixtures.sh
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures.sh"

# The forms are of 128 KiB: Wine looks a new file's name up among all the
# names in its folder, so tens of thousands of small form files would cost
# time that grows with their square. formsplit's own memory grows with the
# largest form on a line, not with the batch: the Linux build peaks under
# 8 MiB on a gibibyte. Under Wine the process also holds Wine's loader,
# ntdll and the system DLLs, the same for any batch, so the bound is
# PeakAboveWine over the peak of the same run on a batch of one small form.
# The batch and its forms lie in /dev/shm, and go at the case's end.
OneLineBytes=$((1024 * 1024 * 1024))
OneLineFormBytes=$((128 * 1024))
OneLineTimeLimit=300     # seconds
PeakAboveWine=$((8 * 1024))  # KiB

# Runs formsplit on batch.xml in the folder straight from Wine, without a
# batch file: the Wine process is then formsplit itself, and /usr/bin/time
# writes its peak resident memory (KiB) and its time (seconds) to
# measured-<label>.txt in the case folder. The status is formsplit's.
measure_formsplit() {  # measure_formsplit <folder> <label>
    (cd "$1" && /usr/bin/time -f '%M %e' -o "$case_dir/measured-$2.txt" \
        timeout "$OneLineTimeLimit" "$wine" "$formsplit" batch.xml 2>"$case_dir/err-$2.txt")
}

case_one_line_batch() {
    local started=$SECONDS free
    free=$(df --output=avail -B1 /dev/shm | tail -n 1)
    if [ "$free" -lt $((2 * OneLineBytes + 64 * 1024 * 1024)) ]; then
        skip_case "only $((free / 1048576)) MiB free in /dev/shm, the batch and its forms need twice $((OneLineBytes / 1048576)) MiB"
    fi
    local scratch
    scratch=$(mktemp -d /dev/shm/formsplit-wine-one-line.XXXXXX)
    at_case_end rm -rf "$scratch"
    mkdir "$scratch/small" "$scratch/large"
    delete_ormu_key  # no form program: each run ends with 2 once its split is done
    make_forms_batch one-line "$scratch/small/batch.xml" 0 1000 >/dev/null
    local forms label status
    forms=$(make_forms_batch one-line "$scratch/large/batch.xml" "$OneLineBytes" "$OneLineFormBytes")
    for label in small large; do
        measure_formsplit "$scratch/$label" "$label"
        status=$?
        [ "$status" -eq 2 ] || problem "$label batch: status $status, expected 2 ($(head -c 300 "$case_dir/err-$label.txt"))"
    done
    expect_left "$scratch/small" one-line 1 all '' batch.xml
    expect_left "$scratch/large" one-line "$forms" all '' batch.xml
    local base_peak='' peak='' seconds=''
    # The last line: a status other than 0 comes on a line before it.
    read -r base_peak _ < <(tail -n 1 "$case_dir/measured-small.txt")
    read -r peak seconds < <(tail -n 1 "$case_dir/measured-large.txt")
    if [[ ! $base_peak =~ ^[0-9]+$ ]] || [[ ! $peak =~ ^[0-9]+$ ]]; then
        problem "no peak measured: $(cat "$case_dir"/measured-*.txt)"
        base_peak=0 peak=0
    fi
    echo "     one-line batch of $(($(stat -c %s "$scratch/large/batch.xml") / 1048576)) MiB, $forms forms:" \
        "split in $seconds s, peak $peak KiB (one small form: $base_peak KiB; bound $((base_peak + PeakAboveWine)) KiB)," \
        "on $runs; the case took $((SECONDS - started)) s"
    if [ "$peak" -gt $((base_peak + PeakAboveWine)) ]; then
        problem "peak $peak KiB, more than $PeakAboveWine KiB over the $base_peak KiB of one small form"
    fi
}
add_case one-line-batch case_one_line_batch
