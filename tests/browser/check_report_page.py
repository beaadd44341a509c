#!/usr/bin/env python3
"""Loads a report page in headless chromium and checks what the browser made of it.

Takes screenshots at a desktop and a phone width (kept for a person to look at)
and the DOM after load, then checks in that DOM: the figures of one known kiln
run, exactly one histogram chart per run with a summary, and a page that needs
no script and nothing from outside. Works on any page file, however made.
Exits 1 with a line per fault, 2 when the browser cannot be run.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path

DESKTOP = (1280, 2400)
PHONE = (390, 2400)
BROWSER_TIMEOUT_SECONDS = 120
# Inline SVG in a page needs no namespace, but one written there is not fetched.
SVG_NAMESPACE = "http://www.w3.org/2000/svg"


class BrowserError(Exception):
    pass


def browser_command():
    browser = shutil.which("chromium")
    if browser is None:
        raise BrowserError("chromium is not installed; scripts/test.sh installs it")
    return [
        browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--hide-scrollbars", "--force-device-scale-factor=1",
    ] + (["--no-sandbox"] if os.geteuid() == 0 else [])


def run_browser(arguments, page):
    """Runs chromium on `page` with a profile of its own and returns its standard output."""
    with tempfile.TemporaryDirectory(prefix="report-page-browser-") as profile:
        command = browser_command() + ["--user-data-dir=" + profile] + arguments + [page.as_uri()]
        try:
            done = subprocess.run(command, capture_output=True, timeout=BROWSER_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            raise BrowserError(f"chromium did not finish within {BROWSER_TIMEOUT_SECONDS} s: {' '.join(command)}")
        if done.returncode != 0:
            raise BrowserError(f"chromium ended with status {done.returncode}: {' '.join(command)}\n"
                               + done.stderr.decode(errors="replace")[-3000:])
        return done.stdout.decode("utf-8")


def take_screenshot(page, screenshot, size):
    screenshot.unlink(missing_ok=True)  # an old one must not pass for a new one
    run_browser([f"--window-size={size[0]},{size[1]}", f"--screenshot={screenshot}"], page)
    data = screenshot.read_bytes() if screenshot.exists() else b""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BrowserError(f"chromium wrote no PNG screenshot to {screenshot}")
    width, height = struct.unpack(">II", data[16:24])
    if (width, height) != size:
        raise BrowserError(f"screenshot {screenshot} is {width}x{height}, not {size[0]}x{size[1]}")


class Element:
    def __init__(self, tag, attributes, parent):
        self.tag = tag
        self.attributes = dict(attributes)
        self.parent = parent
        self.children = []
        self.content = []  # text and child elements in document order

    def classes(self):
        return (self.attributes.get("class") or "").split()

    def all_text(self):
        parts = [part if isinstance(part, str) else part.all_text() for part in self.content]
        return " ".join(" ".join(parts).split())

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


class DomTree(HTMLParser):
    """The dumped DOM as a tree of Elements."""

    VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", [], None)
        self.current = self.root
        self.feed(text)
        self.close()

    def add(self, tag, attributes):
        element = Element(tag, attributes, self.current)
        self.current.children.append(element)
        self.current.content.append(element)
        return element

    def handle_starttag(self, tag, attributes):
        element = self.add(tag, attributes)
        if tag not in self.VOID:
            self.current = element

    def handle_startendtag(self, tag, attributes):
        self.add(tag, attributes)

    def handle_endtag(self, tag):
        element = self.current
        while element is not self.root and element.tag != tag:
            element = element.parent
        if element is not self.root:
            self.current = element.parent

    def handle_data(self, data):
        self.current.content.append(data)


def check_known_run(root, expected, faults):
    label = f"kiln {expected.kiln}, run {expected.run}"
    rows = [e for e in root.walk() if e.tag == "tr" and e.attributes.get("data-kiln") == expected.kiln
            and e.attributes.get("data-run") == expected.run]
    if len(rows) != 1:
        faults.append(f"{len(rows)} table rows for {label}, not 1")
        return
    cells = {name: cell for cell in rows[0].children if cell.tag == "td" for name in cell.classes()}
    for name, want in (("boards", expected.boards), ("average", expected.average), ("wet-share", expected.wet_share)):
        got = cells[name].all_text() if name in cells else None
        if got != " ".join(want.split()):
            faults.append(f"{label}: the {name} cell reads {got!r}, not {want!r}")
    charts = [e for e in rows[0].walk() if e.tag == "svg" and "run-histogram" in e.classes()]
    if len(charts) != 1:
        faults.append(f"{label}: its row holds {len(charts)} histogram charts, not 1")
    elif sum(1 for e in charts[0].walk() if e.tag == "rect" and "bar" in e.classes()) != 17:
        faults.append(f"{label}: its histogram does not have 17 bars")


def check_charts(root, expected_charts, faults):
    charts = [e for e in root.walk() if e.tag == "svg" and "run-histogram" in e.classes()]
    if len(charts) != expected_charts:
        faults.append(f"{len(charts)} svg.run-histogram charts, not {expected_charts}")
    runs = [(c.attributes.get("data-kiln"), c.attributes.get("data-run")) for c in charts]
    for kiln, run in sorted({r for r in runs if runs.count(r) > 1}, key=str):
        faults.append(f"kiln {kiln}, run {run} has more than one histogram chart")
    for chart in charts:
        has_title = any(e.tag == "title" and e.all_text() for e in chart.children)
        if not (chart.attributes.get("aria-label") or has_title):
            faults.append(f"the histogram of kiln {chart.attributes.get('data-kiln')}, run "
                          f"{chart.attributes.get('data-run')} says nowhere what it shows")


def check_self_contained(source, root, faults):
    """No script of any kind and no reference to anything outside the page."""
    for element in root.walk():
        if element.tag == "script":
            faults.append("the page holds a <script> element")
        for name, value in element.attributes.items():
            if name.startswith("on"):
                faults.append(f"<{element.tag}> has the event handler {name}")
            if name in ("href", "src", "srcset", "xlink:href", "action", "poster", "data") and \
                    not (value or "").startswith("#"):
                faults.append(f"<{element.tag} {name}={value!r}> refers outside the page")
    if re.search(r"<script", source, re.IGNORECASE):
        faults.append("the page file holds a <script> tag")
    if re.search(r"javascript:", source, re.IGNORECASE):
        faults.append("the page holds a javascript: URL")
    for url in re.findall(r"""https?://[^\s"'<>)]*""", source):
        if url != SVG_NAMESPACE:
            faults.append(f"the page refers to {url}")
    for reference in re.findall(r"""url\(\s*['"]?([^'")\s]*)""", source):
        if not reference.startswith("#"):
            faults.append(f"the page loads url({reference})")
    if "@import" in source:
        faults.append("the page imports a style sheet")


def phone_screenshot_path(screenshot):
    return screenshot.with_name(screenshot.stem + "-phone" + screenshot.suffix)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", type=Path, help="the report page, an .html file")
    parser.add_argument("screenshot", type=Path,
                        help="where the desktop screenshot goes; the phone one goes beside it, named *-phone.png")
    parser.add_argument("--kiln", required=True, help="the kiln of the known run")
    parser.add_argument("--run", required=True, help="the run number of the known run")
    parser.add_argument("--boards", required=True, help="its board count as the page shows it")
    parser.add_argument("--average", required=True, help="its average as the page shows it, such as '15.37 %%'")
    parser.add_argument("--wet-share", required=True, help="its wet share as the page shows it, such as '4.1 %%'")
    parser.add_argument("--charts", required=True, type=int, help="the number of runs with a summary")
    expected = parser.parse_args()

    page = expected.page.resolve()
    if not page.is_file():
        print(f"FAIL: no page at {page}", file=sys.stderr)
        return 1
    source = page.read_text(encoding="utf-8")
    screenshot = expected.screenshot.resolve()
    phone_screenshot = phone_screenshot_path(screenshot)
    try:
        dom = run_browser(["--dump-dom"], page)
        take_screenshot(page, screenshot, DESKTOP)
        take_screenshot(page, phone_screenshot, PHONE)
    except BrowserError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 2
    print(f"screenshot: {screenshot}")
    print(f"screenshot at phone width: {phone_screenshot}")

    faults = []
    if not source.startswith("<!DOCTYPE html>"):
        faults.append("the page does not begin with <!DOCTYPE html>")
    root = DomTree(dom).root
    if not any(e.tag == "body" and e.children for e in root.walk()):
        faults.append("the browser's DOM has an empty body")
    metas = [e.attributes for e in root.walk() if e.tag == "meta"]
    if not any((m.get("charset") or "").lower() == "utf-8" for m in metas):
        faults.append("the page does not declare <meta charset=\"utf-8\">")
    if not any(m.get("name") == "viewport" for m in metas):
        faults.append("the page has no <meta name=\"viewport\">, so phones show it shrunk")
    check_known_run(root, expected, faults)
    check_charts(root, expected.charts, faults)
    check_self_contained(source, root, faults)
    for fault in faults:
        print(f"FAIL: {page}: {fault}", file=sys.stderr)
    if not faults:
        print(f"ok: {page}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
