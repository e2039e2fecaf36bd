#!/usr/bin/env python3
"""Summarises a benchmark's rounds: reads one line per round, "OURS
REFERENCE" (two figures of the same kind, measured side by side in that
round), and prints the median of the per-round ratios OURS/REFERENCE with
their spread. Rounds are paired so that a machine busy with other work
slows both sides of a round alike; the median of the pairs' ratios is what
the goal is judged by, never the best round of each side.

  ... | ratio_summary.py LABEL GOAL
  e.g. ratio_summary.py "installer/unzip" "<= 1.0"
"""
import statistics
import sys


def main():
    label, goal = sys.argv[1], sys.argv[2]
    ratios = []
    for line in sys.stdin:
        parts = line.split()
        if len(parts) >= 2 and float(parts[1]) > 0:
            ratios.append(float(parts[0]) / float(parts[1]))
    if not ratios:
        print(f"{label}: no rounds")
        return 1
    ratios.sort()
    median = statistics.median(ratios)
    quartiles = statistics.quantiles(ratios, n=4) if len(ratios) >= 4 else [ratios[0], median, ratios[-1]]
    print(f"{label}: median ratio {median:.3f} over {len(ratios)} rounds (goal {goal}); "
          f"spread {ratios[0]:.3f}..{ratios[-1]:.3f}, middle half {quartiles[0]:.3f}..{quartiles[-1]:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
