#!/bin/sh
# The window's thread turns one event loop: long work runs as jobs that the commands await, so no key,
# drop or quit arrives in the middle of another command. The files listed here still wait in a loop of
# their own until their runs are on jobs; no other file may start one, and a listed file that no longer
# needs its entry must lose it.
root="$1"
still_waiting="src/tools/Tool_Run.cpp"
found=$(cd "$root" && grep -rl QEventLoop src | sort)
status=0
for file in $found; do
    if ! printf '%s\n' "$still_waiting" | grep -qx "$file"; then
        echo "$file turns a nested event loop: run its work as a Job and await it instead" >&2
        grep -n QEventLoop "$root/$file" >&2
        status=1
    fi
done
for file in $still_waiting; do
    if ! printf '%s\n' "$found" | grep -qx "$file"; then
        echo "$file no longer turns a loop of its own: take it off the list in $0" >&2
        status=1
    fi
done
exit $status
