#!/usr/bin/env python3
"""The short script a mill's IT person might write for mcmerge's job, as a
yardstick in bench/run.sh: back up every data file, move it into the merge
directory (raising a taken package number by 200 at a time, as mcmerge does),
delete the summary files that came in, and rebuild the summary of every
touched kiln run from all its data files.

It promises nothing: no fsync, no check that a taken name holds the same
data, no care for a file that changes while it runs, and a summary written
straight over the old one.

Usage: plain_merge.py INPUT MERGE BACKUP
"""

import math
import os
import re
import shutil
import sys

DATA_FILE = re.compile(r"^(\d)_(\d{3})(\d{3})\.mc$")


def free_name(merge_dir, kiln, run, package):
    for raise_by in (0, 200, 400, 600, 800):
        raised = (package + raise_by) % 1000
        name = f"{kiln}_{run}{raised:03}.mc"
        if raised != 0 and not os.path.exists(os.path.join(merge_dir, name)):
            return name
    return None


def summary_line(values):
    count = 0
    total = 0.0
    squares = 0.0
    histogram = [0] * 17
    for value in values:
        count += 1
        total += value
        squares += value * value
        if value < 0 or value >= 24:
            histogram[16] += 1
        elif value < 9:
            histogram[0] += 1
        else:
            histogram[int(value) - 8] += 1
    average = total / count if count else 0.0
    deviation = math.sqrt(max(0.0, squares / count - average * average)) if count else 0.0
    fields = [str(count)] + [f"{n:04}" for n in histogram] + ["000", "000"]
    fields += [f"{x:.6f}" for x in (deviation, average, total, squares)]
    return ",".join(fields) + "\r\n"


def board_values(path):
    with open(path) as file:
        file.readline()  # the header
        for text in file.read().split(","):
            if text.strip():
                yield float(text)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 1
    input_dir, merge_dir, backup_dir = sys.argv[1:]
    os.makedirs(merge_dir, exist_ok=True)
    os.makedirs(backup_dir, exist_ok=True)

    touched = set()
    for name in sorted(os.listdir(input_dir)):
        match = DATA_FILE.match(name)
        if not match:
            print(f"skipping {name}")
            continue
        kiln, run, package = match.group(1), match.group(2), int(match.group(3))
        source = os.path.join(input_dir, name)
        shutil.copy2(source, os.path.join(backup_dir, name))
        touched.add((kiln, run))
        if package == 0:
            os.remove(source)
            print(f"deleted incoming summary {name}")
            continue
        target = free_name(merge_dir, kiln, run, package)
        if target is None:
            print(f"no free name for {name}, leaving it")
            continue
        os.rename(source, os.path.join(merge_dir, target))
        print(f"moved {name} to {target}")

    names = sorted(os.listdir(merge_dir))
    for kiln, run in sorted(touched):
        values = []
        for name in names:
            match = DATA_FILE.match(name)
            if match and match.group(1) == kiln and match.group(2) == run and match.group(3) != "000":
                values.extend(board_values(os.path.join(merge_dir, name)))
                print(f"read {name}")
        with open(os.path.join(merge_dir, f"{kiln}_{run}000.mc"), "w", newline="") as summary:
            summary.write(summary_line(values))
        print(f"wrote {kiln}_{run}000.mc: {len(values)} boards")
    print("Done!")
    return 0


if __name__ == "__main__":
    sys.exit(main())
