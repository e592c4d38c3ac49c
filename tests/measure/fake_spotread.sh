#!/bin/bash
# Stands in for ArgyllCMS spotread 2.3.1 in tests: prints its texts for the scenario named in
# FAKE_SPOTREAD_SCENARIO and reads one key per answer from standard input, as spotread does
# under ARGYLL_NOT_INTERACTIVE=1. Writes its arguments to FAKE_SPOTREAD_ARGS and its process ids
# (its own, then a helper's) to FAKE_SPOTREAD_PIDS when they are set.

[ -n "$FAKE_SPOTREAD_ARGS" ] && printf '%s\n' "$@" >"$FAKE_SPOTREAD_ARGS"
[ -n "$FAKE_SPOTREAD_PIDS" ] && echo $$ >"$FAKE_SPOTREAD_PIDS"
[ "$ARGYLL_NOT_INTERACTIVE" = 1 ] || { echo "ARGYLL_NOT_INTERACTIVE not set" >&2; exit 9; }

usage() {
    cat >&2 <<'USAGE'
Measure spot values, Version 2.3.1
Author: Graeme W. Gill, licensed under the GPL Version 2 or later
Diagnostic: Usage requested
usage: spotread [-options] [logfile]
 -v                   Verbose mode
 -s                   Print spectrum for each reading
 -S                   Plot spectrum for each reading
 -c listno            Set instrument port from the following list (default 1)
    1 = '/dev/ttyS0'
    2 = 'usb:/bus1/dev4/ (i1 DisplayPro, ColorMunki Display)'
    3 = 'usb:/bus1/dev5/ (i1 Pro)' !! Disabled - no firmware !!
 -t                   Use transmission measurement mode
 -e                   Use emissive measurement mode (absolute results)
 -y l|n                 i1 DisplayPro, ColorMunki Display: Non-Refresh display [Default,CB1]
    c|r                 i1 DisplayPro, ColorMunki Display: Refresh display [CB2]
    e                   i1 DisplayPro, ColorMunki Display: CCFL IPS LCD
    l|c                 Other: l = LCD, c = CRT
 -Y r|n               Override refresh, non-refresh display mode
 -D [level]           Print debug diagnostics to stderr
 logfile              Optional file to save reading results as text
USAGE
    exit 1
}

prompt() {
    printf '\nPlace instrument on spot to be measured,\n'
    printf 'Hit ESC or Q to exit, any other key to take a reading: '
}

# One key; Esc, q or Q (or the end of the input) ends the program as spotread's exit key does.
key() {
    IFS= read -r -n 1 k || exit 0
    case "$k" in
    q | Q | $'\e') printf '\n'; exit 0 ;;
    esac
}

result() {
    printf '\n Result is XYZ: %s, Yxy: %s\n\n' "$1" "$2"
}

misread() {
    printf '\nSpot read failed due to misread (Measurement misread)\n'
    printf '\n\nHit Esc or Q to give up, any other key to retry:'
}

scenario=${FAKE_SPOTREAD_SCENARIO:-reading}

case "$scenario" in
hang)
    # As 2.3.1 can while it scans for instruments: silent, and with a helper of its own.
    sleep 600 &
    [ -n "$FAKE_SPOTREAD_PIDS" ] && echo $! >>"$FAKE_SPOTREAD_PIDS"
    wait
    exit 0
    ;;
esac
if [ "$1" = "-?" ]; then
    case "$scenario" in
    flood-lines) yes 'Diagnostic: instrument scan in progress' >&2; exit 0 ;;
    flood-noline) tr '\0' x </dev/zero >&2; exit 0 ;;
    esac
    usage
fi
if [ "$scenario" = noinstrument ]; then
    echo "spotread: Error - No instrument at port 1" >&2
    exit 1
fi

case "$scenario" in
flood-start)
    # Never comes to its prompt.
    yes 'Diagnostic: instrument scan in progress'
    exit 0
    ;;
esac

n=0
while :; do
    prompt
    key
    n=$((n + 1))
    case "$scenario" in
    reading)
        result "95.050000 100.000000 108.900000" "100.000000 0.312700 0.329000"
        ;;
    negative)
        result "-0.012345 -0.004000 0.002100" "-0.004000 1.201219 0.389150"
        ;;
    misread-once)
        if [ $n -eq 1 ]; then
            misread
            key
        fi
        result "20.100000 21.000000 23.300000" "21.000000 0.312100 0.326100"
        ;;
    misread-always)
        while :; do
            misread
            key
        done
        ;;
    calibrate)
        if [ $n -eq 1 ]; then
            printf '\nSpot read needs a calibration before continuing\n\n'
            printf 'Place cap on the instrument, or place on a dark surface,\n'
            printf 'or place on the calibration reference,\n'
            printf ' and then hit any key to continue,\n'
            printf ' or hit Esc or Q to abort: '
            key
            printf '\nCalibration complete\n'
            continue
        fi
        result "1.000000 2.000000 3.000000" "2.000000 0.166667 0.333333"
        ;;
    repeat)
        # Each result printed twice: the second answers no key.
        result "$n.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        result "$n.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        ;;
    stray)
        result "$n.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        prompt
        # A result long after the key was answered, while nobody asks.
        sleep 0.2
        result "99.000000 99.000000 99.000000" "99.000000 0.333333 0.333333"
        key
        n=$((n + 1))
        result "$n.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        ;;
    results)
        # FAKE_SPOTREAD_RESULTS: one "X Y Z" per key, separated by ";"; the last one repeats.
        IFS=';' read -r -a list <<<"$FAKE_SPOTREAD_RESULTS"
        i=$((n - 1))
        [ $i -ge ${#list[@]} ] && i=$((${#list[@]} - 1))
        result "${list[$i]}" "1.000000 0.333333 0.333333"
        ;;
    slow)
        sleep 1
        result "1.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        ;;
    silent)
        # Takes the key and never answers.
        sleep 600
        ;;
    flood-lines)
        yes 'Diagnostic: reading the instrument'
        ;;
    flood-noline)
        tr '\0' x </dev/zero
        ;;
    killed)
        printf '\nInstrument status 0x42 is not known\n'
        kill -KILL $$
        ;;
    killed-at-prompt)
        kill -KILL $$
        ;;
    quitafter1)
        result "1.000000 1.000000 1.000000" "1.000000 0.333333 0.333333"
        echo "spotread: Error - Read sample failed with 'Communications failure'" >&2
        exit 1
        ;;
    esac
done
