#!/usr/bin/env python3
"""Loads a report page in headless chromium and checks what the browser made of it.

Takes screenshots at a desktop and a phone width (kept for a person to look at)
and the DOM after load, then checks in that DOM: the figures of one known kiln
run, exactly one histogram chart per run with a summary, the marks of wet and
over-dried runs, the gaps in the trends, the header's full path and version,
and a page that needs no script and nothing from outside. At both widths, a
copy of the page with a measuring script added reports every text the browser
laid out: none may be smaller than legible or stick out of its chart or the
screen. Works on any page file, however made.
Exits 1 with a line per fault, 2 when the browser cannot be run.
"""

import html
import json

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
# Headless chromium lays out no window narrower than this; a narrower page goes in a frame.
NARROWEST_WINDOW = 500
# The smallest text, in CSS pixels as laid out, that a person reads without effort on a phone.
SMALLEST_LEGIBLE_PX = 11.0
# Runs in the browser on a copy of the page only: measures each laid-out text, the
# font size an SVG text gets after its chart is scaled to the page, and its box.
MEASURING_SCRIPT = r"""
<script>
(function () {
  function hidden(element) {
    for (let e = element; e; e = e.parentElement) {
      const style = getComputedStyle(e);
      const tag = e.tagName.toLowerCase();
      if (tag === "title" || tag === "style" || e.classList.contains("page-defs")) return true;
      if (style.display === "none" || style.visibility === "hidden") return true;
      if (style.position === "absolute" && style.clip !== "auto" && style.clip !== "") return true;
    }
    return false;
  }
  const texts = [];
  const measured = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const node = walker.currentNode;
    const element = node.parentElement;
    if (!node.data.trim() || measured.has(element) || hidden(element)) continue;
    measured.add(element);
    const svg = element.closest("svg");
    let size = parseFloat(getComputedStyle(element).fontSize);
    let box;
    let container = null;
    if (svg) {
      const outer = svg.getBoundingClientRect();
      size *= outer.width / svg.viewBox.baseVal.width;
      box = element.getBoundingClientRect();
      container = {left: outer.left, right: outer.right, top: outer.top, bottom: outer.bottom};
    } else {
      const range = document.createRange();
      range.selectNodeContents(node);
      box = range.getBoundingClientRect();
    }
    texts.push({text: node.data.trim().slice(0, 40), px: size, chart: svg ? svg.getAttribute("class") : null,
                left: box.left, right: box.right, top: box.top, bottom: box.bottom, container: container});
  }
  for (const cell of document.querySelectorAll("td[data-label]")) {
    const label = getComputedStyle(cell, "::before");
    if (label.content && label.content !== "none" && label.display !== "none")
      texts.push({text: cell.dataset.label + " (label)", px: parseFloat(label.fontSize), chart: null,
                  left: 0, right: 0, top: 0, bottom: 0, container: null});
  }
  // Into the frame's parent, whose DOM the browser dumps.
  const probe = parent.document.createElement("pre");
  probe.id = "legibility-probe";
  probe.textContent = JSON.stringify({viewport: document.documentElement.clientWidth,
                                      scrollWidth: document.documentElement.scrollWidth, texts: texts});
  parent.document.body.appendChild(probe);
})();
</script>
"""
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


def framed(source, size):
    """`source` as the only content of a page, in a frame of exactly `size`: a phone's layout needs the
    page's own viewport at the phone's width, which a window narrower than NARROWEST_WINDOW cannot give."""
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>html, body { margin: 0; } "
            "iframe { display: block; border: 0; }</style></head><body>"
            f"<iframe width=\"{size[0]}\" height=\"{size[1]}\" srcdoc=\"{html.escape(source, quote=True)}\">"
            "</iframe></body></html>\n")


def take_screenshot(page, screenshot, size):
    screenshot.unlink(missing_ok=True)  # an old one must not pass for a new one
    with tempfile.TemporaryDirectory(prefix="report-page-frame-") as directory:
        shown = page
        if size[0] < NARROWEST_WINDOW:
            shown = Path(directory) / "frame.html"
            shown.write_text(framed(page.read_text(encoding="utf-8"), size), encoding="utf-8")
        run_browser([f"--window-size={size[0]},{size[1]}", f"--screenshot={screenshot}"], shown)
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


def check_marks(root, marked, faults):
    """Each KILN:RUN:MARKS given: its row is highlighted and says its marks in words, and its trend point is filled."""
    expected = {}
    for item in marked:
        kiln, run, marks = item.split(":")
        expected[(kiln, run)] = marks.split("+")
    rows = [e for e in root.walk() if e.tag == "tr" and e.attributes.get("data-run")]
    for row in rows:
        key = (row.attributes.get("data-kiln"), row.attributes.get("data-run"))
        words = [e.all_text() for e in row.walk() if e.tag == "span" and "mark" in e.classes()]
        want = expected.get(key, [])
        if words != [mark.upper() for mark in want]:
            faults.append(f"kiln {key[0]}, run {key[1]} shows the marks {words}, not {want}")
        if [c for c in row.classes() if c in ("wet", "dry")] != want:
            faults.append(f"kiln {key[0]}, run {key[1]} is highlighted as {row.classes()}, not {want}")
    for (kiln, run), marks in expected.items():
        points = [e for e in root.walk() if e.tag == "circle" and "point" in e.classes()
                  and e.parent.attributes.get("data-kiln") == kiln and f"Run {run}:" in e.all_text()]
        if len(points) != 1 or [c for c in points[0].classes() if c in ("wet", "dry")] != marks:
            faults.append(f"the trend of kiln {kiln} does not mark run {run} as {marks}")


def check_packages(root, wet_packages, faults):
    """Each KILN:RUN:PACKAGE given is a wet package row under its run, framed and marked WET in words; every
    other package row is neither."""
    expected = set(tuple(item.split(":")) for item in wet_packages)
    rows = [e for e in root.walk() if e.tag == "tr"]
    run = (None, None)
    seen = set()
    for row in rows:
        if row.attributes.get("data-run"):
            run = (row.attributes.get("data-kiln"), row.attributes.get("data-run"))
            continue
        package = row.attributes.get("data-package")
        if package is None:
            continue
        key = (run[0], run[1], package)
        words = [e.all_text() for e in row.walk() if e.tag == "span" and "mark" in e.classes()]
        wet = "wet" in row.classes()
        if wet != ("WET" in words):
            faults.append(f"package {key} is highlighted as {row.classes()} but says {words}")
        if wet:
            seen.add(key)
    if expected and not seen >= expected:
        faults.append(f"the packages {sorted(expected - seen)} are not marked wet under their runs")
    if not expected and seen:
        faults.append(f"packages are marked wet although none should be: {sorted(seen)}")


def check_gaps(root, gaps, faults):
    """Each KILN:RUN given is a gap in its kiln's trend, which the line does not bridge."""
    for item in gaps:
        kiln, run = item.split(":")
        trends = [e for e in root.walk() if e.tag == "svg" and "kiln-trend" in e.classes()
                  and e.attributes.get("data-kiln") == kiln]
        if len(trends) != 1:
            faults.append(f"{len(trends)} trend charts of kiln {kiln}, not 1")
            continue
        marks = [e for e in trends[0].walk() if e.tag == "rect" and "gap" in e.classes()
                 and e.all_text().startswith(f"Run {run}:")]
        if len(marks) != 1:
            faults.append(f"the trend of kiln {kiln} has {len(marks)} gap marks for run {run}, not 1")
            continue
        left = float(marks[0].attributes["x"])
        right = left + float(marks[0].attributes["width"])
        for line in (e for e in trends[0].walk() if e.tag == "polyline" and "average" in e.classes()):
            xs = [float(point.split(",")[0]) for point in line.attributes["points"].split()]
            if min(xs) < left and max(xs) > right:
                faults.append(f"the trend of kiln {kiln} draws its line across the gap of run {run}")


def check_header(root, faults):
    subjects = [e.all_text() for e in root.walk() if e.tag == "p" and "subject" in e.classes()]
    if len(subjects) != 1 or not os.path.isabs(subjects[0]):
        faults.append(f"the header names the merge directory as {subjects}, not as one full path")
    facts = {}
    for fact in (e for e in root.walk() if e.tag == "div" and e.parent.tag == "dl"):
        names = [e.all_text() for e in fact.children if e.tag == "dt"]
        values = [e.all_text() for e in fact.children if e.tag == "dd"]
        if names and values:
            facts[names[0]] = values[0]
    if not re.fullmatch(r"mcmerge-report \d+\.\d+\.\d+\S*", facts.get("Made by", "")):
        faults.append(f"the header names no tool and version: {facts}")


def measure_legibility(page, size, faults):
    """Lays out a copy of the page with the measuring script at `size` and checks every text it reports."""
    with tempfile.TemporaryDirectory(prefix="report-page-probe-") as directory:
        probe = Path(directory) / "probe.html"
        measured = page.read_text(encoding="utf-8").replace("</body>", MEASURING_SCRIPT + "</body>")
        probe.write_text(framed(measured, size), encoding="utf-8")
        dom = DomTree(run_browser([f"--window-size={size[0]},{size[1]}", "--dump-dom"], probe)).root
    found = [e.all_text() for e in dom.walk() if e.tag == "pre" and e.attributes.get("id") == "legibility-probe"]
    if len(found) != 1:
        faults.append(f"at {size[0]} px the measuring script reported nothing")
        return None
    report = json.loads(found[0])
    width = size[0]
    if report["viewport"] != width:
        faults.append(f"the page was laid out {report['viewport']} px wide, not {width} px")
    if report["scrollWidth"] > report["viewport"]:
        faults.append(f"at {width} px the page is {report['scrollWidth']} px wide: it scrolls sideways")
    for text in report["texts"]:
        where = f"at {width} px, {text['text']!r}" + (f" in .{text['chart']}" if text["chart"] else "")
        if text["px"] < SMALLEST_LEGIBLE_PX:
            faults.append(f"{where} is {text['px']:.1f} px, smaller than {SMALLEST_LEGIBLE_PX} px")
        box = text["container"] or {"left": 0, "right": report["viewport"], "top": text["top"],
                                    "bottom": text["bottom"]}
        if (text["left"] < box["left"] - 0.5 or text["right"] > box["right"] + 0.5 or
                text["top"] < box["top"] - 0.5 or text["bottom"] > box["bottom"] + 0.5):
            faults.append(f"{where} is clipped: it reaches {text['left']:.1f} to {text['right']:.1f} across, "
                          f"{text['top']:.1f} to {text['bottom']:.1f} down, outside {box}")
    return report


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
    parser.add_argument("--marked", nargs="*", default=[],
                        help="every marked run as KILN:RUN:MARKS, MARKS wet, dry or wet+dry")
    parser.add_argument("--gaps", nargs="*", default=[], help="runs shown as gaps in their trend, as KILN:RUN")
    parser.add_argument("--wet-packages", nargs="*", default=[],
                        help="packages the page must mark wet under their runs, as KILN:RUN:PACKAGE")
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
        faults = []
        for size in (DESKTOP, PHONE):
            report = measure_legibility(page, size, faults)
            if report:
                smallest = min(report["texts"], key=lambda text: text["px"])
                print(f"at {size[0]} px: {len(report['texts'])} texts, the smallest {smallest['px']:.1f} px "
                      f"({smallest['text']!r})")
    except BrowserError as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 2
    print(f"screenshot: {screenshot}")
    print(f"screenshot at phone width: {phone_screenshot}")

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
    check_marks(root, expected.marked, faults)
    check_gaps(root, expected.gaps, faults)
    check_packages(root, expected.wet_packages, faults)
    check_header(root, faults)
    check_self_contained(source, root, faults)
    for fault in faults:
        print(f"FAIL: {page}: {fault}", file=sys.stderr)
    if not faults:
        print(f"ok: {page}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
