#!/bin/sh
# The window's thread turns one event loop: long work runs as jobs that the commands await, so no key,
# drop or quit arrives in the middle of another command. No file in src may start a loop of its own
# (modal dialogs are run by Qt and need none here).
root="$1"
found=$(cd "$root" && grep -rn QEventLoop src)
if [ -n "$found" ]; then
    echo "nested event loops: run the work as a Job and await it instead" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
exit 0
