#!/usr/bin/env python3
"""Benchmarks the calculator's page in headless Chromium against two floors; prints one table.

Each round runs, each in a fresh browser of its own, one after the other:

  minimal   bench/web/minimal.html: the least page that shows what the calculator shows, two
            texts replaced a pause apart, the pause counted from after the update: the floor for
            CPU and the first frame
  page      the calculator's page from the site folder, its button pressed once

and beside each of their runs, over the same seconds and in a browser of its own, the sleeping
page (bench/web/sleeper.html), which wakes a pause after its previous wake-up, counts and does
nothing else: the floor for the pace. CPU is the whole process tree of the browser (every
Chromium process under chromedriver), from /proc/PID/task/*/schedstat. The pace is the count
each page shows, read at the start and the end of the run with the page's own clock. The pause
is the engine's (kevrane::Engine::kPauseSeconds), which the web build writes into its
bench/web/appinfo.json and this driver gives both floors in their address (?pause-ms=).

Then, apart from the rounds: each page's first frame in fresh browsers (the first contentful
paint, and for the calculator the moment its module has placed the controls), the site's
transfer size (every file but the icons, gzipped), and what a background tab does: the page
runs in front, behind a second tab, and in front again, every text it writes timed.
"""

import gzip
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, ".."), os.path.join(HERE, "..", "..", "window", "web", "tests")]
import webpage  # noqa: E402
from benchlib import session  # noqa: E402
from benchlib.judge import median  # noqa: E402
from benchlib.procstat import tree_cpu  # noqa: E402


CLICK = "document.getElementById('cmdKV').click();"
COUNT = {
    "minimal": "+document.getElementById('lblN').textContent",
    "page": "+document.getElementById('lblN').textContent",
    "sleeper": "window.kevraneBench.count",
}
# Records, from before the page's first script (when not even <html> is there), when its module
# has placed the controls.
READY_MARK = """
new MutationObserver((records, observer) => {
    if (document.documentElement?.classList.contains('ready')) {
        window.kevraneReadyAt = performance.now();
        observer.disconnect();
    }
}).observe(document, {attributes: true, subtree: true, attributeFilter: ['class']});
"""
# Times every text the count label takes: [performance.now(), count].
TIME_WRITES = """
window.kevraneWrites = [];
new MutationObserver(() => {
    window.kevraneWrites.push([performance.now(),
                               +document.getElementById('lblN').textContent]);
}).observe(document.getElementById('lblN'), {childList: true, characterData: true,
                                             subtree: true});
"""


class Page:
    """One page running in a browser of its own."""

    def __init__(self, kind, url):
        self.kind = kind
        self.browser = webpage.Chromium()
        try:
            self.browser.open(url)
            if kind == "page":
                self.browser.wait_for("document.documentElement.classList.contains('ready')",
                                      what="laid out")
            self.browser.js(CLICK)
            self.browser.wait_for(f"{COUNT[kind]} >= 2", what="running")
        except BaseException:
            self.browser.quit()
            raise

    def root(self):
        return self.browser.driver.service.process.pid

    def reading(self):
        return self.browser.js(f"return [performance.now(), {COUNT[self.kind]}];")

    def quit(self):
        self.browser.quit()


def measured_run(args, kind, url, sleeper_url):
    """CPU and pace of KIND over a run, and the pace of the sleeper beside it."""
    page = Page(kind, url)
    try:
        sleeper = Page("sleeper", sleeper_url)
    except BaseException:
        page.quit()
        raise
    try:
        time.sleep(args.settle_seconds)  # past the start's own work
        cpu_before = tree_cpu(page.root())
        sleeper_cpu_before = tree_cpu(sleeper.root())
        began = time.monotonic()
        first, sleeper_first = page.reading(), sleeper.reading()
        time.sleep(args.run_seconds)
        last, sleeper_last = page.reading(), sleeper.reading()
        seconds = time.monotonic() - began
        cpu_after = tree_cpu(page.root())
        sleeper_cpu_after = tree_cpu(sleeper.root())
    finally:
        page.quit()
        sleeper.quit()

    def spent(before, after):
        return sum(after[pid] - before.get(pid, 0) for pid in after) / 1e9 / seconds

    def pace(start, end):
        return (end[1] - start[1]) / ((end[0] - start[0]) / 1000)

    return {"cpu": spent(cpu_before, cpu_after), "pace": pace(first, last),
            "sleeper_cpu": spent(sleeper_cpu_before, sleeper_cpu_after),
            "sleeper_pace": pace(sleeper_first, sleeper_last)}


def first_frame(url, ready):
    browser = webpage.Chromium()
    try:
        browser.cdp("Page.enable")
        browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": READY_MARK})
        browser.open(url)
        paint = browser.wait_for(
            "performance.getEntriesByName('first-contentful-paint')[0]?.startTime",
            what="painted")
        placed = browser.wait_for("window.kevraneReadyAt", what="laid out") if ready else None
        return paint, placed
    finally:
        browser.quit()


def transfer_size(site):
    files = {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, site)
            # _headers is the host's, never sent.
            if relative.startswith("icons" + os.sep) or name.endswith((".png", ".ico")) \
                    or name == "_headers":
                continue
            with open(path, "rb") as file:
                data = file.read()
            files[relative] = (len(data), len(gzip.compress(data, 9, mtime=0)))
    return files


def background(args, url):
    """The calculator's pace in front, behind a second tab and in front again, and the
    shortest generation after it comes back."""
    browser = webpage.Chromium()
    try:
        browser.open(url)
        browser.wait_for("document.documentElement.classList.contains('ready')", what="laid out")
        browser.js(TIME_WRITES + CLICK)
        browser.wait_for("window.kevraneWrites.length >= 2", what="running")
        own = browser.cdp("Target.getTargetInfo")["targetInfo"]["targetId"]
        marks = {"front": browser.js("return performance.now();")}
        time.sleep(args.background_seconds)
        other = browser.cdp("Target.createTarget", {"url": "about:blank"})["targetId"]
        browser.wait_for("document.visibilityState === 'hidden'", what="hidden")
        marks["hidden"] = browser.js("return performance.now();")
        time.sleep(args.background_seconds)
        browser.cdp("Target.activateTarget", {"targetId": own})
        browser.wait_for("document.visibilityState === 'visible'", what="in front again")
        marks["back"] = browser.js("return performance.now();")
        time.sleep(args.background_seconds)
        marks["end"] = browser.js("return performance.now();")
        writes = browser.js("return window.kevraneWrites;")
        browser.cdp("Target.closeTarget", {"targetId": other})
    finally:
        browser.quit()

    def pace(start, end):
        inside = [n for at, n in writes if start <= at < end]
        return len(inside) / ((end - start) / 1000)

    after = [at for at, _ in writes if at >= marks["back"]]
    gaps = [b - a for a, b in zip(after, after[1:])]
    return {"front": pace(marks["front"], marks["hidden"]),
            "hidden": pace(marks["hidden"], marks["back"]),
            "back": pace(marks["back"], marks["end"]),
            "back_first": after[0] - marks["back"] if after else None,
            "back_shortest": min(gaps[:20]) if gaps else None,
            "back_longest": max(gaps[:20]) if gaps else None}


def main():
    parser = session.parser(
        __doc__,
        "Targets: CPU <= 1.1x the minimal page, pace >= 0.995x the sleeping page beside it. "
        "Without --check the targets are shown, not enforced.", traces=False)
    parser.add_argument("--build", required=True,
                        help="a web build's folder (its site, window/web/site, and bench/web)")
    parser.add_argument("--starts", type=int, default=5,
                        help="fresh browsers a page for the first frame (default 5)")
    parser.add_argument("--background-seconds", type=float, default=10,
                        help="seconds in front, behind and in front again (default 10)")
    args = session.parse(parser)
    if args.starts < 1:
        parser.error("--starts must be at least 1")
    args.settle_seconds = 1.0
    site_folder = os.path.join(args.build, "window", "web", "site")
    pause_ms = 1000 * session.appinfo(os.path.join(args.build, "bench", "web"))["pause_seconds"]

    began = time.monotonic()
    runs = {"minimal": [], "page": []}
    with webpage.SiteServer(site_folder) as site, webpage.SiteServer(HERE) as floors:
        pause = f"?pause-ms={pause_ms:g}"
        urls = {"minimal": floors.url + "minimal.html" + pause, "page": site.url + "index.html"}
        sleeper_url = floors.url + "sleeper.html" + pause
        for _ in range(args.rounds):
            for kind in ("minimal", "page"):
                runs[kind].append(measured_run(args, kind, urls[kind], sleeper_url))
        frames = {kind: [first_frame(urls[kind], kind == "page") for _ in range(args.starts)]
                  for kind in ("minimal", "page")}
        behind = background(args, urls["page"])
    sizes = transfer_size(site_folder)

    cpu_ratio = median(page["cpu"] / minimal["cpu"]
                       for page, minimal in zip(runs["page"], runs["minimal"]))
    pace_ratio = median(run["pace"] / run["sleeper_pace"] for run in runs["page"])
    missed = []
    if cpu_ratio > 1.1:
        missed.append(f"CPU {cpu_ratio:.3f}x the minimal page (target <= 1.1x)")
    if pace_ratio < 0.995:
        missed.append(f"pace {pace_ratio:.4f}x the sleeping page (target >= 0.995x)")

    def cell(kind, key, scale=1, digits=1):
        return f"{median(run[key] for run in runs[kind]) * scale:.{digits}f}"

    paint = {kind: median(paint for paint, _ in frames[kind]) for kind in frames}
    placed = median(placed for _, placed in frames["page"])
    total = sum(zipped for _, zipped in sizes.values())
    lines = [
        "| figure | sleeping page | minimal page | calculator | ratio | target | met |",
        "|---|---|---|---|---|---|---|",
        f"| CPU during a run, % of a core (browser's process tree) | "
        f"{cell('page', 'sleeper_cpu', 100)} | {cell('minimal', 'cpu', 100)} | "
        f"{cell('page', 'cpu', 100)} | {cpu_ratio:.3f}x minimal | <= 1.1x | "
        f"{'yes' if cpu_ratio <= 1.1 else 'NO'} |",
        f"| pace, generations a second | {cell('page', 'sleeper_pace', 1, 3)} | "
        f"{cell('minimal', 'pace', 1, 3)} | {cell('page', 'pace', 1, 3)} | "
        f"{pace_ratio:.4f}x sleeping | >= 0.995x | {'yes' if pace_ratio >= 0.995 else 'NO'} |",
        f"| first contentful paint, ms (fresh browser, first visit) | | {paint['minimal']:.0f} "
        f"| {paint['page']:.0f} | | | |",
        f"| controls placed by the module, ms | | | {placed:.0f} | | | |",
        "",
        f"Transfer size of the site without its icons: {total / 1024:.1f} KiB gzipped "
        f"({sum(raw for raw, _ in sizes.values()) / 1024:.1f} KiB as served):",
    ]
    lines += [f"  {name}: {zipped / 1024:.1f} KiB gzipped, {raw / 1024:.1f} KiB"
              for name, (raw, zipped) in sorted(sizes.items(), key=lambda item: -item[1][1])]
    lines += ["", f"Background tab ({args.background_seconds:g} s each): {behind['front']:.2f} "
              f"generations a second in front, {behind['hidden']:.2f} behind a second tab, "
              f"{behind['back']:.2f} in front again; the first generation "
              f"{behind['back_first']:.0f} ms after it came back, then generations of "
              f"{behind['back_shortest']:.1f} to {behind['back_longest']:.1f} ms"]
    # Shorter than a pause by more than a timer's slack: generations that caught up in a burst.
    if behind["back_shortest"] is not None and behind["back_shortest"] < pause_ms - 1:
        missed.append(f"a burst after the tab came back: a generation of "
                      f"{behind['back_shortest']:.1f} ms")
    return session.report(
        f"{webpage.Chromium.version()}, headless; {args.rounds} rounds, runs of "
        f"{args.run_seconds:g} s; medians over the rounds, ratios medians of the per-round "
        f"ratios; took {time.monotonic() - began:.0f} s", lines, missed, args.check)


if __name__ == "__main__":
    session.run(main, webpage.Failure)
