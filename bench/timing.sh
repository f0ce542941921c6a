# Timing helpers for the benchmark scripts, sourced by them (not run on its own).

# The time now, in nanoseconds.
now_ns() { date +%s%N; }

# The median of the numbers given as arguments.
median_of() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
