#!/usr/bin/env python3
"""Makes a report page the way an operator would: meter files for two kilns
go through mcmerge into a merge directory, one summary is then damaged by hand,
and mcmerge-report writes the page of that archive, with a dry limit of 12 %.

The files are the same every time. Kiln 3, run 9 holds figures one can check by
hand: 80 boards at 15.0 % and 20 at 20.0 %, so 100 boards, an average of 16.00 %,
a standard deviation of 2.00 and 20.0 % wet at the usual 19 % limit, which marks
it wet. Kiln 3 has no run 10 and kiln 1's run 45 cannot be read: both are gaps
in their kiln's trend.
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


class Numbers:
    """A small linear congruential generator: the same values on every Python."""

    def __init__(self, seed):
        self.state = seed

    def next_unit(self):
        self.state = (self.state * 1103515245 + 12345) % 2**31
        return self.state / 2**31

    def moisture(self, mean, spread):
        # The sum of four uniform numbers is close enough to a bell for a kiln charge.
        offset = sum(self.next_unit() for _ in range(4)) - 2.0
        return max(5.0, round(mean + offset * spread * 1.7, 1))


def write_data_file(directory, kiln, run, package, values):
    lines = [", ".join(f"{value:.1f}" for value in values[start:start + 12]) for start in range(0, len(values), 12)]
    text = f"MC KILN {kiln} RUN {run:03d} PKG {package:03d} BOARDS {len(values)}\r\n" + ",\r\n".join(lines) + "\r\n"
    (directory / f"{kiln}_{run:03d}{package:03d}.mc").write_bytes(text.encode("ascii"))


def write_meter_files(directory):
    numbers = Numbers(20261215)
    charges = {1: [(41, 14.6), (42, 15.1), (43, 15.4), (44, 16.8), (45, 15.0), (46, 13.9), (47, 14.2)],
               3: [(8, 18.4), (11, 12.8), (12, 11.2)]}
    for kiln, runs in charges.items():
        for run, mean in runs:
            for package in range(1, 5):
                count = 90 + int(numbers.next_unit() * 20)
                write_data_file(directory, kiln, run, package,
                                [numbers.moisture(mean, 1.2 + mean / 20) for _ in range(count)])
    write_data_file(directory, 3, 9, 1, [15.0] * 40 + [20.0] * 10)
    write_data_file(directory, 3, 9, 2, [20.0] * 10 + [15.0] * 40)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mcmerge", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--page", required=True, type=Path)
    parser.add_argument("--packages", action="store_true", help="list each run's packages under it")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="report-page-archive-") as work:
        input_directory = Path(work) / "input"
        merge_directory = Path(work) / "merge"
        input_directory.mkdir()
        write_meter_files(input_directory)
        subprocess.run([arguments.mcmerge, str(input_directory), str(merge_directory)], check=True,
                       stdout=subprocess.DEVNULL)
        (merge_directory / "1_045000.mc").write_bytes(b"412,0001,0002\r\n")  # cut short by hand
        arguments.page.unlink(missing_ok=True)
        # Named from its parent, as an operator would type it; the page names it in full.
        options = ["--packages"] if arguments.packages else []
        done = subprocess.run([arguments.report, "--dry-limit", "12", *options, "--html", str(arguments.page.resolve()),
                               merge_directory.name],
                              cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(done.stdout, end="")
        # The damaged summary is listed with its problem and makes the status 2.
        if done.returncode != 2 or not arguments.page.exists():
            sys.exit(f"mcmerge-report ended with status {done.returncode}, not 2, or wrote no page")


if __name__ == "__main__":
    main()
