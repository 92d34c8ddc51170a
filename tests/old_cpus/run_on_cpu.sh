#!/usr/bin/env bash
# Runs engine_on_old_cpu on one of qemu-user's CPU models and says how it
# ended: passed, the engine differed, an invalid-opcode fault (with the
# function it struck in), another signal, or a hang, which the wall-clock
# limit turns into a failure of its own.
#   run_on_cpu.sh QEMU_I386 CPU ADDR2LINE PROGRAM REFERENCE_DIGESTS
# QUILLMOOR_OLD_CPU_LIMIT sets the limit in seconds (60; a run takes well
# under one).
set -u -o pipefail
qemu=$1 cpu=$2 addr2line=$3 program=$4 reference=$5
limit=${QUILLMOOR_OLD_CPU_LIMIT:-60}
on="on the emulated CPU '$cpu' (qemu-i386 -cpu $cpu)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout --kill-after=5 "$limit" "$qemu" -cpu "$cpu" "$program" "$reference" >"$log" 2>&1
status=$?
cat "$log"
# A fault that the program's own handler caught prints its address; qemu
# ends a program that had none with the signal itself (128 + 4).
fault=$(grep -o 'invalid-opcode fault (SIGILL) at 0x[0-9a-f]*' "$log" | head -n1)
case $status in
0)
    if grep -qx 'the engine agrees with the reference on this CPU' "$log"; then
        echo "PASS: the engine draws the reference frames $on"
        exit 0
    fi
    echo "FAIL: the program ended with 0 $on but never said that the engine agreed" >&2
    ;;
1)
    if grep -q '^the engine on this CPU' "$log"; then
        echo "FAIL: the engine differs from the reference $on (the lines above say where)" >&2
    else
        echo "FAIL: qemu-i386 could not run the program $on (exit status 1)" >&2
    fi
    ;;
2) echo "FAIL: the program could not read the reference digests $reference" >&2 ;;
3 | 132)
    where=
    if [ -n "$fault" ]; then
        address=${fault##* }
        # Function and place, innermost first: with the functions it was inlined into.
        where=" at $address, in $("$addr2line" -f -C -i -e "$program" "$address" |
            paste -d'\t' - - | awk -F'\t' '{ printf "%s%s (%s)", (NR > 1 ? ", inlined into " : ""), $1, $2 }')"
    fi
    echo "FAIL: invalid opcode (SIGILL)$where $on: the program holds an instruction that this CPU does not have" >&2
    ;;
124 | 137) echo "FAIL: the program did not end within $limit s $on: taken as a hang" >&2 ;;
*)
    if [ "$status" -gt 128 ]; then
        echo "FAIL: the program was ended by signal $((status - 128)) $on" >&2
    else
        echo "FAIL: the program ended with exit status $status $on" >&2
    fi
    ;;
esac
exit 1
