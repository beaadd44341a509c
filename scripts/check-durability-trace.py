#!/usr/bin/env python3
"""Checks from a system-call trace that a real mcmerge run keeps its durability
promises:

  backup before move   an input file leaves the input directory (renamed out,
                       or unlinked after its copy to another file system) only
                       after its backup is in place and the backup's bytes were
                       synced;
  sync before rename   a temporary file is renamed into the merge directory (a
                       summary, the pending list, a copy from another file
                       system) only after its bytes were synced;
  names before leaving an input file leaves the input directory only after
                       every name that holds a copy of it on another file
                       system (its backup, its copy in the merge directory)
                       is durable: the directory it was renamed into was
                       flushed (fsync or fdatasync of the directory, syncfs of
                       its file system, or sync) after that rename and before
                       the input's rename or unlink. On one file system a
                       later change never reaches the disk without an earlier
                       one, so no flush is needed there.

Bytes count as synced by an fsync or fdatasync of the file, or by a syncfs on
its file system or a sync, issued after the file's last write and finished
before the rename or unlink; a file-system-wide sync may come after the file
was closed.

The check writes its own scenario, runs the tool under strace on it, ties each
input file to its backup by their bytes and follows the backup back through
the trace to the temporary file it was written as. It proves itself first on a
table of small hand-written traces, then on the tool: the real run must pass,
and the same run with every sync call made a no-op (bench/no_fsync_shim.cpp
preloaded) must break the first two. As root it repeats this with the input,
merge and backup directories each on a tmpfs of its own, so that moves cross
file systems and the shimmed run must break all three promises.

Usage: scripts/check-durability-trace.py [BUILD_DIR]   (default: build/release)
"""

import dataclasses
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
TEMPORARY_NAME = re.compile(r"^\.mcmerge-\d+-\d+-.+\.tmp$")
DATA_FILE_NAME = re.compile(r"^\d_\d{6}\.mc$")

BACKUP_BEFORE_MOVE = "backup before move"
SYNC_BEFORE_RENAME = "sync before rename"
NAMES_BEFORE_LEAVING = "names before leaving"

# Calls that change a file's bytes, and the argument that names the file.
WRITING_CALLS = {"write": 0, "pwrite64": 0, "writev": 0, "pwritev": 0, "pwritev2": 0, "ftruncate": 0,
                 "fallocate": 0, "sendfile": 0, "copy_file_range": 2, "splice": 2}
FILE_SYNCS = {"fsync", "fdatasync"}


# ---------------------------------------------------------------- the trace

@dataclasses.dataclass
class Call:
    name: str
    args: list
    result: str
    result_path: str | None
    first_line: int  # where the call starts in the trace (1-based)
    last_line: int  # where it returns; the same line unless another process interleaved
    text: str

    @property
    def succeeded(self):
        return self.result != "?" and not self.result.startswith("-")

    def where(self):
        if self.first_line == self.last_line:
            return f"trace {self.first_line}"
        return f"trace {self.first_line}-{self.last_line}"


def split_arguments(text):
    """Splits `text`, the inside of a call's parentheses and what follows them,
    at its top-level commas; returns the arguments and the rest after the
    closing parenthesis."""
    arguments, current, closers = [], [], []
    i = 0
    while i < len(text):
        c = text[i]
        if closers and closers[-1] == ">":  # an fd's path, which may hold any character but '>'
            if c == ">":
                closers.pop()
        elif c == '"':
            end = i + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            current.append(text[i:end + 1])
            i = end + 1
            continue
        elif c == "<" and re.search(r"(\d|AT_FDCWD)$", "".join(current)):
            closers.append(">")
        elif c in "([{":
            closers.append({"(": ")", "[": "]", "{": "}"}[c])
        elif closers and c == closers[-1]:
            closers.pop()
        elif c == ")" and not closers:
            arguments.append("".join(current).strip())
            return [a for a in arguments if a != ""], text[i + 1:]
        elif c == "," and not closers:
            arguments.append("".join(current).strip())
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    raise ValueError("no closing parenthesis")


CALL_START = re.compile(r"^(?:\[pid\s+(\d+)\]\s+|(\d+)\s+)?(\w+)\((.*)$")
RESUMED = re.compile(r"^(?:\[pid\s+(\d+)\]\s+|(\d+)\s+)?<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"^\s*=\s*(\?|-?\d+|0x[0-9a-fA-F]+)(?:<(.*)>)?")


def parse_trace(text):
    """The calls of an `strace -f -y` trace, in the order they started; a call
    that another process interrupted is joined with its resumption."""
    calls, unfinished = [], {}
    for number, line in enumerate(text.splitlines(), 1):
        resumed = RESUMED.match(line)
        if resumed:
            pid = resumed.group(1) or resumed.group(2) or ""
            start = unfinished.pop((pid, resumed.group(3)), None)
            if start is None:
                continue
            first_line, head = start
            body = head + resumed.group(4)
            name = resumed.group(3)
            call = make_call(name, body, first_line, number, f"{name}({head} <unfinished> ... {resumed.group(4)}")
            if call:
                calls.append(call)
            continue
        started = CALL_START.match(line)
        if not started:
            continue  # signals, exits
        pid = started.group(1) or started.group(2) or ""
        name, body = started.group(3), started.group(4)
        if body.endswith("<unfinished ...>"):
            unfinished[(pid, name)] = (number, body[: -len("<unfinished ...>")].rstrip())
            continue
        call = make_call(name, body, number, number, line)
        if call:
            calls.append(call)
    calls.sort(key=lambda c: c.first_line)
    return calls


def make_call(name, body, first_line, last_line, text):
    try:
        arguments, rest = split_arguments(body)
    except ValueError:
        return None
    result = RESULT.match(rest)
    if not result:
        return None
    path = result.group(2)
    return Call(name, arguments, result.group(1), clean_path(path) if path else None, first_line, last_line, text)


def clean_path(path):
    return path[: -len(" (deleted)")] if path.endswith(" (deleted)") else path


def fd_path(argument):
    """The path strace -y shows for a file descriptor argument, or None."""
    match = re.match(r"^(?:-?\d+|AT_FDCWD)<(.*)>$", argument)
    return clean_path(match.group(1)) if match else None


def string_argument(argument):
    if not (argument.startswith('"') and argument.endswith('"')):
        return None
    return re.sub(r"\\(x[0-9a-fA-F]{2}|[0-7]{1,3}|.)", unescape, argument[1:-1])


def unescape(match):
    code = match.group(1)
    if code.startswith("x"):
        return chr(int(code[1:], 16))
    if code[0].isdigit():
        return chr(int(code, 8))
    return {"n": "\n", "t": "\t", "r": "\r"}.get(code, code)


def path_argument(call, index, directory_index=None):
    """Argument `index` of `call` as an absolute path, resolved against the
    directory descriptor at `directory_index` (or the working directory)."""
    path = string_argument(call.args[index])
    if path is None:
        return None
    if not path.startswith("/"):
        base = fd_path(call.args[directory_index]) if directory_index is not None else None
        path = os.path.join(base or os.getcwd(), path)
    return os.path.normpath(path)


# ------------------------------------------------------------------- events

@dataclasses.dataclass
class WrittenFile:
    """One file the run created and wrote, from its creation to its rename."""
    path: str
    created: Call
    last_write: Call
    file_syncs: list = dataclasses.field(default_factory=list)
    placed: Call | None = None
    final_path: str | None = None


@dataclasses.dataclass
class FileSystemSync:
    call: Call
    device: int | None  # None: every file system (sync)


@dataclasses.dataclass
class DirectorySync:
    call: Call
    path: str


@dataclasses.dataclass
class Events:
    written: list  # WrittenFile, in order of creation
    file_system_syncs: list
    departures: dict  # path -> the first call that renamed or unlinked it
    directory_syncs: list = dataclasses.field(default_factory=list)  # fsyncs of what no file written here is


def rename_paths(call):
    """(source, target) of a successful rename or link, else None."""
    if not call.succeeded:
        return None
    if call.name in ("rename", "link"):
        return path_argument(call, 0), path_argument(call, 1)
    if call.name in ("renameat", "renameat2", "linkat"):
        return path_argument(call, 1, 0), path_argument(call, 3, 2)
    return None


def unlinked_path(call):
    if not call.succeeded:
        return None
    if call.name == "unlink":
        return path_argument(call, 0)
    if call.name == "unlinkat" and "AT_REMOVEDIR" not in call.args[2]:
        return path_argument(call, 1, 0)
    return None


def created_path(call):
    if not call.succeeded:
        return None
    if call.name == "creat" or (call.name in ("open", "openat", "openat2") and "O_CREAT" in " ".join(call.args)):
        return call.result_path
    return None


def collect_events(calls, device_of):
    written, file_system_syncs, departures, directory_syncs = [], [], {}, []
    by_path = {}  # the path a written file is known by now -> its record
    for call in calls:
        if path := created_path(call):
            record = WrittenFile(path, call, call)
            written.append(record)
            by_path[path] = record
        elif call.name in WRITING_CALLS and call.succeeded:
            record = by_path.get(fd_path(call.args[WRITING_CALLS[call.name]]) or "")
            if record:
                record.last_write = call
        elif call.name in FILE_SYNCS and call.succeeded:
            record = by_path.get(fd_path(call.args[0]) or "")
            if record:
                record.file_syncs.append(call)
            elif fd_path(call.args[0]):
                directory_syncs.append(DirectorySync(call, os.path.normpath(fd_path(call.args[0]))))
        elif call.name == "syncfs" and call.succeeded:
            file_system_syncs.append(FileSystemSync(call, device_of(fd_path(call.args[0]))))
        elif call.name == "sync":
            file_system_syncs.append(FileSystemSync(call, None))
        elif paths := rename_paths(call):
            source, target = paths
            record = by_path.get(source)
            if record and record.placed is None:
                record.placed, record.final_path = call, target
                by_path[target] = record
            # A link leaves its source in place: the unlink that follows it is the departure.
            if call.name not in ("link", "linkat"):
                departures.setdefault(source, call)
                by_path.pop(source, None)
        elif path := unlinked_path(call):
            departures.setdefault(path, call)
            by_path.pop(path, None)
    return Events(written, file_system_syncs, departures, directory_syncs)


# ------------------------------------------------------------------ promises

@dataclasses.dataclass
class Violation:
    promise: str
    file: str
    problem: str
    steps: list  # (call, what it is)
    note: str

    def report(self):
        lines = [f"DURABILITY VIOLATION [{self.promise}]: {self.file}", f"  {self.problem}"]
        for call, label in sorted(self.steps, key=lambda step: step[0].first_line):
            text = call.text if len(call.text) <= 400 else call.text[:397] + "..."
            lines.append(f"  {call.where():>13}  {label}: {text}")
        if self.note:
            lines.append(f"  {self.note}")
        return "\n".join(lines)


def sync_between(record, deadline, events, device_of):
    """The first sync of `record`'s bytes after its last write that finished
    before `deadline` started; else None and why the near ones do not count."""
    after = record.last_write.last_line
    for call in record.file_syncs:
        if after < call.first_line and call.last_line < deadline.first_line:
            return call, ""
    device = device_of(os.path.dirname(record.path))
    elsewhere = []
    for sync in events.file_system_syncs:
        if after < sync.call.first_line and sync.call.last_line < deadline.first_line:
            if sync.device is None or sync.device == device:
                return sync.call, ""
            elsewhere.append(f"{sync.call.where()} (device {sync.device:#x})")
    note = (f"no fsync or fdatasync of the file, nor syncfs of its file system (device {device:#x}) or sync, "
            f"after trace {after} that finished before trace {deadline.first_line}")
    if elsewhere:
        note += "; syncfs on another file system at " + ", ".join(elsewhere)
    return None, note


def directory_flush_between(directory, placed, departure, events, device_of):
    """The first flush of `directory` that started after `placed` finished and
    finished before `departure` started; else None."""
    device = device_of(directory)
    for sync in events.directory_syncs:
        if sync.path == directory and placed.last_line < sync.call.first_line and \
                sync.call.last_line < departure.first_line:
            return sync.call
    for sync in events.file_system_syncs:
        if placed.last_line < sync.call.first_line and sync.call.last_line < departure.first_line and \
                (sync.device is None or sync.device == device):
            return sync.call
    return None


def check_names_durable(events, copies, device_of):
    """Violations of the third promise. `copies` maps each input file that left
    the input directory to the paths that hold its bytes from this run."""
    violations = []
    placed_at = {record.final_path: record for record in events.written if record.placed}
    for original, paths in sorted(copies.items()):
        departure = events.departures[original]
        input_device = device_of(os.path.dirname(original))
        for path in sorted(paths):
            record = placed_at.get(path)
            directory = os.path.dirname(path)
            if record is None or device_of(directory) == input_device:
                continue
            if directory_flush_between(directory, record.placed, departure, events, device_of) is None:
                violations.append(Violation(
                    NAMES_BEFORE_LEAVING, original,
                    f"left the input directory before the rename to {path} was made durable",
                    [(record.placed, "its copy put in place"), (departure, "the original leaves the input directory")],
                    f"no fsync of {directory}, syncfs of its file system (device {device_of(directory):#x}) or "
                    f"sync after trace {record.placed.last_line} that finished before trace {departure.first_line}"))
    return violations


def check_promises(events, merge_dir, backups, device_of, copies=None):
    """Violations of the promises. `backups` maps each input file that left the
    input directory to the backup holding its bytes; `copies` to every path
    that holds them (its backup, and its copy in the merge directory when it
    was copied there), by default its backup alone."""
    violations = check_names_durable(events, copies if copies is not None else
                                     {original: [backup] for original, backup in backups.items()}, device_of)
    placed_at = {record.final_path: record for record in events.written if record.placed}
    for original, backup in sorted(backups.items()):
        departure = events.departures[original]
        leaves = (departure, "the original leaves the input directory")
        record = placed_at.get(backup)
        if record is None:
            violations.append(Violation(BACKUP_BEFORE_MOVE, original, f"its backup {backup} was not written in "
                                        "this run under a temporary name", [leaves], ""))
            continue
        steps = [(record.created, "its backup's temporary file created"), (record.last_write, "last write"),
                 (record.placed, "backup put in place"), leaves]
        if record.placed.first_line > departure.first_line:
            violations.append(Violation(BACKUP_BEFORE_MOVE, original,
                                        f"left the input directory before its backup {backup} was in place",
                                        steps, ""))
            continue
        sync, note = sync_between(record, departure, events, device_of)
        if sync is None:
            violations.append(Violation(BACKUP_BEFORE_MOVE, original, f"left the input directory before the "
                                        f"bytes of its backup {backup} were synced", steps, note))
    for record in events.written:
        if not record.placed or os.path.dirname(record.final_path) != merge_dir:
            continue
        if not TEMPORARY_NAME.match(os.path.basename(record.path)):
            continue
        sync, note = sync_between(record, record.placed, events, device_of)
        if sync is None:
            violations.append(Violation(
                SYNC_BEFORE_RENAME, record.final_path,
                f"renamed into place from {os.path.basename(record.path)} before its bytes were synced",
                [(record.created, "temporary file created"), (record.last_write, "last write"),
                 (record.placed, "renamed into place")], note))
    return violations


def device_of_existing(path):
    """st_dev of `path`, or of the nearest directory above it that still exists."""
    while True:
        try:
            return os.stat(path).st_dev
        except FileNotFoundError:
            parent = os.path.dirname(path)
            if parent == path:
                raise
            path = parent


# ------------------------------------------------------- hand-written traces

# Each case: a trace of a few calls, what it must break. Device 1 is the merge
# and backup directories' file system, device 2 another one.
def hand_written_cases():
    tmp = "/m/.mcmerge-7-0-1_001000.mc.tmp"
    summary = "/m/1_001000.mc"
    create = f'7 openat(AT_FDCWD</>, "{tmp}", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3<{tmp}>'
    write = f'7 write(3<{tmp}>, "1,0000"..., 120) = 120'
    close = f"7 close(3<{tmp}>) = 0"
    rename = f'7 rename("{tmp}", "{summary}") = 0'
    backup_tmp = "/b/.mcmerge-7-0-1_001001.mc.tmp"
    backup_steps = [f'7 openat(AT_FDCWD</>, "{backup_tmp}", O_WRONLY|O_CREAT|O_EXCL, 0666) = 4<{backup_tmp}>',
                    f'7 write(4<{backup_tmp}>, "Package"..., 300) = 300']
    place_backup = f'7 renameat2(AT_FDCWD</>, "{backup_tmp}", AT_FDCWD</>, "/b/1_001001.mc", RENAME_NOREPLACE) = 0'
    move_out = '7 renameat2(AT_FDCWD</>, "/i/1_001001.mc", AT_FDCWD</>, "/m/1_001001.mc", RENAME_NOREPLACE) = 0'
    # The form of a rename on file systems without an atomic no-replace rename.
    relative_steps = ['7 openat(5</m>, ".mcmerge-7-0-1_001000.mc.tmp", O_WRONLY|O_CREAT|O_EXCL, 0666) = 3<' + tmp + '>',
                      write, f"7 ?(3<{tmp}>) = 0",
                      '7 linkat(5</m>, ".mcmerge-7-0-1_001000.mc.tmp", 5</m>, "1_001000.mc", 0) = 0',
                      '7 unlinkat(5</m>, ".mcmerge-7-0-1_001000.mc.tmp", 0) = 0']
    return [
        ("fsync of the file before its rename", [create, write, f"7 fsync(3<{tmp}>) = 0", close, rename], set()),
        ("syncfs of the directory after the file was closed",
         [create, write, close, "7 syncfs(5</m>) = 0", rename], set()),
        ("sync after the last write", [create, write, close, "7 sync() = 0", rename], set()),
        ("syncfs of another file system", [create, write, close, "7 syncfs(5</elsewhere>) = 0", rename],
         {SYNC_BEFORE_RENAME}),
        ("a write after the sync", [create, write, "7 syncfs(5</m>) = 0", write, close, rename],
         {SYNC_BEFORE_RENAME}),
        ("fsync of another file", [create, write, "7 fsync(6</m/2_002000.mc>) = 0", close, rename],
         {SYNC_BEFORE_RENAME}),
        ("a failed fsync", [create, write, f"7 fsync(3<{tmp}>) = -1 EIO (Input/output error)", close, rename],
         {SYNC_BEFORE_RENAME}),
        ("fsync still running in another process when the rename starts",
         [create, write, f"[pid 8] fsync(3<{tmp}> <unfinished ...>", rename, "[pid 8] <... fsync resumed>) = 0"],
         {SYNC_BEFORE_RENAME}),
        ("backup synced, placed, then the original moved",
         backup_steps + [f"7 fsync(4<{backup_tmp}>) = 0", place_backup, move_out], set()),
        ("backup placed unsynced, original moved, then synced",
         backup_steps + [place_backup, move_out, "7 sync() = 0"], {BACKUP_BEFORE_MOVE}),
        ("original moved before its synced backup is in place",
         backup_steps + [f"7 fsync(4<{backup_tmp}>) = 0", move_out, place_backup], {BACKUP_BEFORE_MOVE}),
        ("relative names, placed by a link: synced first", relative_steps[:2] + [relative_steps[2].replace(
            "?", "fdatasync")] + relative_steps[3:], set()),
        ("relative names, placed by a link: never synced", relative_steps[:2] + relative_steps[3:],
         {SYNC_BEFORE_RENAME}),
        ("copied across file systems: backup synced by syncfs, original unlinked",
         backup_steps + ["7 close(4) = 0", "7 syncfs(3</b>) = 0", place_backup, '7 unlink("/i/1_001001.mc") = 0'],
         set()),
    ]


# Each case: a trace of a move across file systems, with the input, merge and
# backup directories each on its own (devices 1, 2 and 3), and what it must break.
def three_disk_cases():
    original = "/i/1_001001.mc"
    backup_tmp = "/b/.mcmerge-7-0-1_001001.mc.tmp"
    merge_tmp = "/m/.mcmerge-7-1-1_001001.mc.tmp"
    backup = [f'7 openat(AT_FDCWD</>, "{backup_tmp}", O_WRONLY|O_CREAT|O_EXCL, 0666) = 4<{backup_tmp}>',
              f'7 write(4<{backup_tmp}>, "Package"..., 300) = 300', f"7 fsync(4<{backup_tmp}>) = 0",
              f'7 renameat2(AT_FDCWD</>, "{backup_tmp}", AT_FDCWD</>, "/b/1_001001.mc", RENAME_NOREPLACE) = 0']
    copy = [f'7 renameat2(AT_FDCWD</>, "{original}", AT_FDCWD</>, "/m/1_001001.mc", RENAME_NOREPLACE) = -1 EXDEV',
            f'7 openat(AT_FDCWD</>, "{merge_tmp}", O_WRONLY|O_CREAT|O_EXCL, 0666) = 5<{merge_tmp}>',
            f'7 write(5<{merge_tmp}>, "Package"..., 300) = 300', f"7 fsync(5<{merge_tmp}>) = 0",
            f'7 renameat2(AT_FDCWD</>, "{merge_tmp}", AT_FDCWD</>, "/m/1_001001.mc", RENAME_NOREPLACE) = 0']
    unlink = f'7 unlink("{original}") = 0'
    flush_b, flush_m = "7 fsync(6</b>) = 0", "7 fsync(6</m>) = 0"
    return [
        ("both directories flushed before the unlink", backup + [flush_b] + copy + [flush_m, unlink], set()),
        ("one syncfs of each file system before the unlink",
         backup + copy + ["7 syncfs(6</b>) = 0", "7 syncfs(6</m>) = 0", unlink], set()),
        ("a sync before the unlink", backup + copy + ["7 sync() = 0", unlink], set()),
        ("no directory flushed", backup + copy + [unlink], {NAMES_BEFORE_LEAVING}),
        ("the merge directory flushed after the unlink", backup + [flush_b] + copy + [unlink, flush_m],
         {NAMES_BEFORE_LEAVING}),
        ("the backup directory flushed before its rename",
         backup[:3] + [flush_b] + backup[3:] + copy + [flush_m, unlink], {NAMES_BEFORE_LEAVING}),
        ("the input's directory flushed instead", backup + copy + ["7 fsync(6</i>) = 0", unlink],
         {NAMES_BEFORE_LEAVING}),
        ("a failed flush", backup + [flush_b] + copy + ["7 fsync(6</m>) = -1 EIO (Input/output error)", unlink],
         {NAMES_BEFORE_LEAVING}),
        ("renamed out of the input after its backup's directory was flushed",
         backup + [flush_b, copy[0].replace(" = -1 EXDEV", " = 0")], set()),
        ("renamed out of the input before its backup's directory was flushed",
         backup + [copy[0].replace(" = -1 EXDEV", " = 0"), flush_b], {NAMES_BEFORE_LEAVING}),
    ]


def check_hand_written_cases():
    failures = 0
    one_disk = {"/m": 1, "/b": 1, "/i": 1, "/elsewhere": 2}
    three_disks = {"/i": 1, "/m": 2, "/b": 3}
    cases = [(case, one_disk) for case in hand_written_cases()] + [(case, three_disks) for case in three_disk_cases()]
    for (title, lines, expected), devices in cases:
        events = collect_events(parse_trace("\n".join(lines)), lambda path: devices[path])
        backups = {"/i/1_001001.mc": "/b/1_001001.mc"} if "/i/1_001001.mc" in events.departures else {}
        copies = None
        if devices is three_disks:
            departure = events.departures.get("/i/1_001001.mc")
            copies = {"/i/1_001001.mc": ["/b/1_001001.mc"] + (["/m/1_001001.mc"] if departure and
                                                                departure.name == "unlink" else [])}
        found = {v.promise for v in check_promises(events, "/m", backups, lambda path: devices[path], copies)}
        # A rename the parser missed would pass unseen: each case puts a file in place.
        if not any(record.placed for record in events.written):
            found.add("no file put in place")
        if found != expected:
            failures += 1
            print(f"hand-written trace \"{title}\": expected {sorted(expected) or 'no violation'}, "
                  f"found {sorted(found) or 'none'}")
    return failures


# ----------------------------------------------------------------- the tool

def data_file(name, number):
    """Bytes for a data file, different for every (name, number)."""
    values = [8.0 + ((number * 7 + i * 13) % 170) / 10 for i in range(12)]
    lines = [",".join(f"{v:.1f}" for v in values[:6]) + ",", ",".join(f"{v:.1f}" for v in values[6:])]
    return f"Package {name}; delivery {number}\n" + "\n".join(lines) + "\n"


@dataclasses.dataclass
class Scenario:
    root: Path
    input: Path
    merge: Path
    backup: Path
    leaving: list  # input files the run must move or delete
    staying: list  # input files it must leave
    summaries: list  # summary files it must rebuild


def write_scenario(root):
    """Four kiln runs: three with data and summaries in the merge directory, one
    new; new packages for each, names taken with other data (raised) and with
    the same data (merged before), a summary sent along, a file that is no data."""
    scenario = Scenario(root, root / "input", root / "merge", root / "backup", [], [], [])
    scenario.input.mkdir(parents=True, exist_ok=True)
    scenario.merge.mkdir(exist_ok=True)
    number = 0

    def put(directory, name, content=None):
        nonlocal number
        number += 1
        content = content or data_file(name, number)
        (directory / name).write_text(content)
        return content

    for kiln, run in ((1, 10), (2, 20), (3, 30)):
        for package in range(1, 5):
            put(scenario.merge, f"{kiln}_{run:03}{package:03}.mc")
        put(scenario.merge, f"{kiln}_{run:03}000.mc", "1," + ",".join(["0000"] * 17) + ",000,000,0,0,0,0\r\n")
    for kiln, run, packages in ((1, 10, range(5, 13)), (2, 20, range(5, 11)), (3, 30, range(5, 12)),
                                (4, 40, range(1, 9))):
        for package in packages:
            put(scenario.input, f"{kiln}_{run:03}{package:03}.mc")
        scenario.summaries.append(scenario.merge / f"{kiln}_{run:03}000.mc")
    put(scenario.input, "1_010002.mc")  # taken by other data: raised
    put(scenario.input, "2_020004.mc")
    put(scenario.input, "2_020003.mc", (scenario.merge / "2_020003.mc").read_text())  # merged before
    put(scenario.input, "3_030000.mc", "9," + ",".join(["0001"] * 17) + ",000,000,1,1,1,1\r\n")  # sent along
    put(scenario.input, "notes.txt", "not data\n")
    for path in sorted(scenario.input.iterdir()):
        (scenario.leaving if DATA_FILE_NAME.match(path.name) else scenario.staying).append(path)
    return scenario


def check_run(tool, scenario, shim, trace_path):
    """Runs the tool on `scenario` under strace; returns (violations, problems):
    broken promises, and ways the run did not do what the scenario needs."""
    contents = {str(path): path.read_bytes() for path in scenario.leaving}
    command = ["strace", "-f", "-y", "-qq", "-s", "32", "-o", str(trace_path)]
    if shim:
        command += ["-E", f"LD_PRELOAD={shim}"]
    command += ["--", str(tool), str(scenario.input), str(scenario.merge), str(scenario.backup)]
    with open(scenario.root / "mcmerge.log", "w") as log:
        status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode
    problems = []
    if status != 0:
        problems.append(f"the run ended with status {status}; its log: {scenario.root / 'mcmerge.log'}")
    events = collect_events(parse_trace(trace_path.read_text(errors="replace")), device_of_existing)

    backup_holding = {}
    for path in scenario.backup.iterdir():
        backup_holding.setdefault(path.read_bytes(), str(path))
    merge_holding = {}
    for path in scenario.merge.iterdir():
        if path.is_file():
            merge_holding.setdefault(path.read_bytes(), str(path))
    backups, copies = {}, {}
    for original, content in contents.items():
        if original not in events.departures:
            problems.append(f"{original} never left the input directory")
        elif content not in backup_holding:
            problems.append(f"{original} left the input directory, but no backup holds its bytes")
        else:
            backups[original] = backup_holding[content]
            copies[original] = [backup_holding[content]]
            # Copied across file systems: the copy in the merge directory is a name to make durable too.
            if events.departures[original].name in ("unlink", "unlinkat") and content in merge_holding:
                copies[original].append(merge_holding[content])
    for path in scenario.staying:
        if not path.exists():
            problems.append(f"{path} is no data file, yet it left the input directory")
    placed = {record.final_path for record in events.written if record.placed}
    for summary in scenario.summaries:
        if str(summary) not in placed:
            problems.append(f"{summary} was not put in place from a file written in this run")
    return check_promises(events, str(scenario.merge), backups, device_of_existing, copies), problems


def check_tool(tool, shim, scratch, three_file_systems):
    """The real run must keep every promise and the shimmed run break those
    that apply (the third only across file systems); 0 when so, else the
    number of failures, reported."""
    failures = 0
    where = "input, merge and backup directories on three tmpfs" if three_file_systems else "one file system"
    mounted = ("input", "merge", "backup") if three_file_systems else ()
    for label, preload in (("real", None), ("syncs removed", shim)):
        root = scratch / f"{'tmpfs' if three_file_systems else 'disk'}-{'real' if preload is None else 'shim'}"
        (root / "merge").mkdir(parents=True)
        for name in mounted:
            (root / name).mkdir(exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", f"mcmerge-durability-{name}", str(root / name)],
                           check=True)
        try:
            scenario = write_scenario(root)
            violations, problems = check_run(tool, scenario, preload, root / "trace.txt")
        finally:
            for name in mounted:
                subprocess.run(["umount", str(root / name)], check=True)
        # Moves that had to copy across file systems: the tmpfs run must have them.
        cross_device = (root / "trace.txt").read_text(errors="replace").count("= -1 EXDEV")
        if three_file_systems and cross_device == 0:
            problems.append("no move crossed file systems")
        for problem in problems:
            print(f"FAIL ({label}, {where}): {problem}")
        failures += len(problems)
        summary = (f"{len(scenario.leaving)} input files, {len(scenario.summaries)} summaries, "
                   f"{cross_device} moves across file systems")
        if preload is None:
            for violation in violations:
                print(violation.report())
            failures += len(violations)
            verdict = "passes" if not violations else f"FAILS with {len(violations)} violations"
            print(f"{label} run, {where}: {verdict} ({summary})")
        else:
            broken = {v.promise for v in violations}
            # The expected outcome in one line: the violations are what this
            # run is for, and listing them would read like a failure.
            expected = {BACKUP_BEFORE_MOVE, SYNC_BEFORE_RENAME} | ({NAMES_BEFORE_LEAVING} if three_file_systems else set())
            if broken == expected:
                kinds = ", ".join(f"{sum(v.promise == promise for v in violations)} {promise}"
                                  for promise in sorted(expected))
                print(f"{label} run, {where}: caught as it must be ({kinds}; {summary})")
            else:
                failures += 1
                print(f"FAIL ({label}, {where}): the check found {sorted(broken) or 'no violation'} broken, "
                      f"expected {sorted(expected)}")
    return failures


def build_shim(directory):
    shim = directory / "libmcmerge_no_sync_shim.so"
    subprocess.run(["g++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o", str(shim),
                    str(REPO / "bench" / "no_fsync_shim.cpp")], check=True)
    return shim


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else REPO / "build" / "release")
    tool = build.resolve() / "mcmerge"
    if not tool.exists():
        print(f"no {tool}: build it first")
        return 2
    failures = check_hand_written_cases()
    total = len(hand_written_cases()) + len(three_disk_cases())
    print(f"hand-written traces: {total - failures} of {total} judged right")
    scratch = Path(tempfile.mkdtemp(prefix="mcmerge-durability-"))
    shim = build_shim(scratch)
    failures += check_tool(tool, shim, scratch, three_file_systems=False)
    if os.geteuid() == 0:
        failures += check_tool(tool, shim, scratch, three_file_systems=True)
    else:
        print("SKIPPED: moves across file systems need a tmpfs mount, which needs root")
    if failures:
        print(f"durability trace check FAILED ({failures}); scenarios and traces kept in {scratch}")
        return 1
    shutil.rmtree(scratch)
    print("durability trace check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
