#!/usr/bin/env python3
"""The calculator's page end to end, in headless Chromium and in Firefox ESR.

  test_page.py SITE-FOLDER PLANTED-FOLDER ARTIFACTS-FOLDER [unittest arguments, e.g.
      Chromium.test_press]

Each test serves the site on a port of its own and opens it in a browser with a profile of its
own; PLANTED-FOLDER holds the page's module with a fault planted at its start, which some serve
in its place. Screenshots go to ARTIFACTS-FOLDER. Every wait is for a condition, with a generous
limit, and a page that shows an error fails the wait at once, with the error.
"""

import os
import sys
import unittest

import webpage

SITE = PLANTED = ARTIFACTS = None

TITLE = "Calculator for Kevrane Reduction Percentage"
DESIGN_TEXTS = [
    ("cmdKV", "Find Kevrane Reduction Percentage Per Generation"),
    ("Label1", "N is currently:"),
    ("Label2", "Kevrane Reduction Percentage is currently:"),
    ("lblN", "0"),
    ("Label3", "%"),
    ("lblKVpercent", "00.00000000"),
]
CONTROLS = [control for control, _ in DESIGN_TEXTS]

# Keeps every text written to the two value labels, in order, as [id, text] pairs. Each write
# replaces the label's text node; the observer hears of the writes of a task only after it, so
# each text is the one its write added, not the label's text by then.
RECORD = """
window.kevraneObserver?.disconnect();
window.kevraneWrites = [];
const observer = window.kevraneObserver = new MutationObserver((records) => {
    for (const record of records) {
        const text = [...record.addedNodes].map((node) => node.textContent).join('');
        window.kevraneWrites.push([record.target.id, text]);
    }
});
for (const id of ['lblN', 'lblKVpercent']) {
    observer.observe(document.getElementById(id), {childList: true});
}
"""
WRITES = "window.kevraneWrites"
CLICK = "document.getElementById('cmdKV').click();"
MESSAGE_SHOWN = "!document.getElementById('message').hidden"
READY = "document.documentElement.classList.contains('ready')"
# The texts of every element shown as a message: the one message, or an alert besides it.
SHOWN_MESSAGES = """
return [...document.body.querySelectorAll('*')]
    .filter((element) => element.checkVisibility?.() ?? element.offsetParent)
    .filter((element) => element.id === 'message' || element.role === 'alert')
    .map((element) => element.textContent);"""


def counts(writes):
    return [int(text) for control, text in writes if control == "lblN"]


def runs(writes):
    """The count label's writes cut into runs, each starting at 1."""
    result = []
    for n in counts(writes):
        if n == 1:
            result.append([])
        result[-1].append(n)
    return result


def luminance(colour):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = (channel(value) for value in colour[:3])
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def contrast(first, second):
    lighter, darker = sorted((luminance(first), luminance(second)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


# Each control's text colour and the colour behind it (the first ancestor's background that is
# not transparent), as [r, g, b] lists.
COLOURS = """
const rgb = (text) => {
    const canvas = document.createElement('canvas').getContext('2d');
    canvas.fillStyle = text;
    canvas.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = canvas.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a];
};
const behind = (element) => {
    for (; element; element = element.parentElement) {
        const colour = rgb(getComputedStyle(element).backgroundColor);
        if (colour[3] === 255) {
            return colour;
        }
    }
    return rgb(getComputedStyle(document.documentElement).backgroundColor || 'Canvas');
};
const result = {};
for (const id of arguments[0]) {
    const element = document.getElementById(id);
    result[id] = [rgb(getComputedStyle(element).color), behind(element)];
}
result.page = behind(document.body);
return result;
"""

# What a control shows and where, in CSS px of the viewport.
GEOMETRY = """
const rect = (r) => [r.left, r.top, r.right, r.bottom];
const result = {
    viewport: [document.documentElement.clientWidth, document.documentElement.clientHeight],
    pageWidth: document.documentElement.scrollWidth,
    scrollX: window.scrollX,
};
for (const id of arguments[0]) {
    const element = document.getElementById(id);
    const range = document.createRange();
    range.selectNodeContents(element);
    result[id] = {
        box: rect(element.getBoundingClientRect()),
        text: rect(range.getBoundingClientRect()),
        scroll: [element.scrollWidth, element.clientWidth, element.scrollHeight,
                 element.clientHeight],
    };
}
return result;
"""


class PageCases:
    """The cases, run in each browser by the classes below."""
    browser_class = None

    def setUp(self):
        self.site = webpage.SiteServer(SITE)
        self.addCleanup(self.site.stop)

    def open_page(self, query="", **options):
        """Opens the page; with a query, the page's module with a planted fault (PLANTED) in
        place of its own."""
        site = self.site
        if query:
            site = webpage.SiteServer(SITE, self.planted_module())
            self.addCleanup(site.stop)
        browser = self.browser_class(**options)
        self.addCleanup(browser.quit)
        browser.open(site.url + "index.html" + query)
        self.wait_ready(browser)
        return browser

    @staticmethod
    def planted_module():
        return {name: os.path.join(PLANTED, name)
                for name in ("kevrane-calculator.js", "kevrane-calculator.wasm")}

    def wait_ready(self, browser):
        if browser.wait_for(f"({READY} && 'ready') || ({MESSAGE_SHOWN} && 'stopped')",
                            what="laid out by the module") == "stopped":
            self.fail(f"{browser.name}: the page stopped: " + browser.js(
                "return document.getElementById('message').textContent;"))

    def assert_stopped_with_one_message(self, browser, message):
        """The page shows `message` (a text that its message starts with) as its one message,
        and its button is disabled."""
        shown = browser.js(SHOWN_MESSAGES)
        self.assertEqual(len(shown), 1, shown)
        self.assertTrue(shown[0].startswith(message), shown[0])
        self.assertTrue(browser.js("return document.getElementById('cmdKV').disabled;"))

    def shot(self, browser, name):
        return browser.screenshot(os.path.join(ARTIFACTS, f"{browser.name}-{name}.png"))

    def test_design_time_texts_and_title(self):
        browser = self.open_page()
        self.shot(browser, "design-time")
        self.assertEqual(browser.js("return document.title;"), TITLE)
        for control, text in DESIGN_TEXTS:
            with self.subTest(control=control):
                self.assertEqual(browser.js(
                    "return document.getElementById(arguments[0]).textContent;", control), text)
        self.assertEqual(browser.js("return document.activeElement.id;"), "cmdKV")
        self.assertTrue(browser.js("return document.getElementById('message').hidden;"))

    def test_layout_clips_nothing(self):
        cases = [
            # name, viewport in CSS px, device pixels per CSS px, default font size in px
            ("1024x768", 1024, 768, 1, 16),
            ("360x640", 360, 640, 1, 16),
            # 200 % zoom of a 1024 x 768 window.
            ("zoom-200", 512, 384, 2, 16),
            ("large-font", 1024, 768, 1, 32),
        ]
        for name, width, height, scale, font in cases:
            with self.subTest(case=name):
                browser = self.open_page(width=width, height=height, scale=scale, font=font)
                self.assertEqual(browser.js("return [innerWidth, devicePixelRatio];"),
                                 [width, scale])
                browser.js(RECORD + CLICK)
                # The widest texts: the count at 2 and the percentage at 12.500000000.
                browser.wait_for(f"{WRITES}.length >= 4", what="at generation 2")
                browser.js("document.getElementById('cmdKV').blur();")
                self.shot(browser, f"layout-{name}")
                geometry = browser.js(GEOMETRY, CONTROLS)
                browser.quit()
                room_width, room_height = geometry["viewport"]
                self.assertLessEqual(geometry["pageWidth"], room_width, "sideways scroll")
                self.assertEqual(geometry["scrollX"], 0)
                boxes = {}
                for control in CONTROLS:
                    box, text = geometry[control]["box"], geometry[control]["text"]
                    scroll_width, client_width, scroll_height, client_height = \
                        geometry[control]["scroll"]
                    boxes[control] = box
                    where = f"{control}: box {box}, text {text}, viewport {room_width}x" \
                            f"{room_height}"
                    self.assertLessEqual(scroll_width, client_width, where)
                    self.assertLessEqual(scroll_height, client_height, where)
                    self.assertTrue(0 <= box[0] and box[2] <= room_width, where)
                    self.assertTrue(0 <= box[1] and box[3] <= room_height, where)
                    # A text drawn beyond its box is clipped by nothing but still leaves it.
                    self.assertTrue(box[0] - 0.5 <= text[0] and text[2] <= box[2] + 0.5, where)
                for first in CONTROLS:
                    for second in CONTROLS[CONTROLS.index(first) + 1:]:
                        a, b = boxes[first], boxes[second]
                        overlap = min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and \
                            min(a[3], b[3]) - max(a[1], b[1]) > 0.5
                        self.assertFalse(overlap, f"{first} {a} overlaps {second} {b}")

    def test_colours_are_readable(self):
        cases = [
            # name, dark preference, forced colours, whether the page is dark
            ("light", False, False, False),
            ("dark", True, False, True),
            ("forced", False, True, None),
            ("forced-dark", True, True, None),
        ]
        for name, dark, forced, page_dark in cases:
            with self.subTest(case=name):
                browser = self.open_page(dark=dark, forced=forced)
                if browser.js("return matchMedia('(forced-colors: active)').matches;") != forced:
                    browser.quit()
                    self.fail(f"{browser.name} did not take forced colours {forced}")
                browser.js(RECORD + CLICK)
                browser.wait_for(f"{WRITES}.length >= 4", what="at generation 2")
                self.shot(browser, f"colours-{name}")
                colours = browser.js(COLOURS, CONTROLS)
                browser.quit()
                if page_dark is not None:
                    self.assertEqual(luminance(colours["page"]) < 0.2, page_dark, colours["page"])
                for control in CONTROLS:
                    text, background = colours[control]
                    self.assertGreaterEqual(contrast(text, background), 4.5,
                                            f"{control}: {text} on {background}")

    def test_press_shows_the_first_two_generations(self):
        # A press by mouse, or with the focus on the button by Enter or Space.
        cases = [("click", None), ("Enter", webpage.ENTER), ("Space", webpage.SPACE)]
        for name, key in cases:
            with self.subTest(press=name):
                browser = self.open_page()
                browser.js(RECORD)
                if key:
                    # From the page itself, the first control that Tab reaches.
                    browser.js("document.body.tabIndex = -1; document.body.focus();")
                    browser.press_keys(webpage.TAB)
                    self.assertEqual(browser.js("return document.activeElement.id;"), "cmdKV")
                    self.assertTrue(browser.js(
                        "return document.getElementById('cmdKV').matches(':focus-visible');"))
                    self.shot(browser, "focus")
                    browser.press_keys(key)
                else:
                    browser.js(CLICK)
                writes = browser.wait_for(f"{WRITES}.length >= 4 && {WRITES}",
                                          what="at generation 2")
                browser.quit()
                self.assertEqual(writes[:4], [["lblN", "1"], ["lblKVpercent", ".000000000"],
                                              ["lblN", "2"], ["lblKVpercent", "12.500000000"]])

    def test_decimal_separator_follows_the_browser_language(self):
        cases = [("en-US", "."), ("de-DE", ","), ("fr-FR", ",")]
        for lang, separator in cases:
            with self.subTest(lang=lang):
                browser = self.open_page(lang=lang)
                browser.js(RECORD + CLICK)
                writes = browser.wait_for(f"{WRITES}.length >= 4 && {WRITES}",
                                          what="at generation 2")
                browser.quit()
                self.assertEqual([text for control, text in writes[:4]
                                  if control == "lblKVpercent"],
                                 [separator + "000000000", "12" + separator + "500000000"])

    def test_nested_press_restarts_the_count_and_holds_the_outer_run(self):
        browser = self.open_page()
        browser.js(RECORD + CLICK)
        browser.wait_for("document.getElementById('lblN').textContent >= 5",
                         what="at generation 5")
        browser.js(CLICK)
        writes = browser.wait_for(
            f"(() => {{ const n = {WRITES}.filter(([id]) => id === 'lblN').map(([, t]) => +t);"
            f" return n.lastIndexOf(1) > 0 && n[n.length - 1] >= 8 && {WRITES}; }})()",
            what="eight generations into the inner run")
        self.shot(browser, "nested")
        outer, inner = runs(writes)
        self.assertGreaterEqual(len(outer), 5)
        # Each run counts on without a gap, and nothing of the outer run comes in between.
        self.assertEqual(outer, list(range(1, len(outer) + 1)))
        self.assertEqual(inner, list(range(1, len(inner) + 1)))
        self.assertEqual(len(writes), 2 * (len(outer) + len(inner)))

    def test_hundreds_of_presses_at_once(self):
        # Far more than the 32 to 58 nested runs that Asyncify's default unwind buffer holds,
        # and past the page's nesting bound.
        presses = 400
        browser = self.open_page()
        browser.js(RECORD + f"for (let i = 0; i < {presses}; ++i) {{ {CLICK} }}")
        writes = browser.wait_for(
            f"(() => {{ const n = {WRITES}.filter(([id]) => id === 'lblN').map(([, t]) => +t);"
            f" return n.length > {presses // 4} && n[n.length - 1] >= 5 && {WRITES}; }})()"
            f" || ({MESSAGE_SHOWN} && 'stopped')",
            what=f"five generations after {presses} presses")
        self.assertNotEqual(writes, "stopped", browser.js(
            "return document.getElementById('message').textContent;"))
        self.shot(browser, "presses")
        started = runs(writes)
        # Each press nested a run, up to the bound; past it, the presses that one pause
        # dispatches restart the innermost run once. The last run counts on.
        self.assertGreater(len(started), 64)
        self.assertLessEqual(len(started), presses)
        self.assertEqual(started[-1], list(range(1, len(started[-1]) + 1)))
        # With the runs at the bound, a further press restarts the innermost one.
        browser.js(RECORD + CLICK)
        writes = browser.wait_for(f"{WRITES}.length >= 4 && {WRITES}", what="a further press")
        self.assertEqual(counts(writes)[:2], [1, 2])
        self.assertTrue(browser.js("return document.getElementById('message').hidden;"))

    def test_opens_and_runs_offline_after_one_visit(self):
        cases = ["open again", "reload"]
        for case in cases:
            with self.subTest(case=case):
                site = webpage.SiteServer(SITE)
                self.addCleanup(site.stop)
                browser = self.browser_class()
                self.addCleanup(browser.quit)
                browser.open(site.url + "index.html")
                self.wait_ready(browser)
                browser.js("navigator.serviceWorker.ready.then((registration) => {"
                           " window.kevraneWorker = registration.active; });")
                browser.wait_for("window.kevraneWorker?.state === 'activated'",
                                 what="kept by its service worker")
                site.stop()
                if case == "reload":
                    browser.js("document.documentElement.classList.remove('ready');"
                               " location.reload();")
                else:
                    browser.open("about:blank")
                    browser.open(site.url + "index.html")
                self.wait_ready(browser)
                browser.js(RECORD + CLICK)
                writes = browser.wait_for(f"{WRITES}.length >= 4 && {WRITES}",
                                          what="at generation 2 offline")
                self.shot(browser, f"offline-{case.replace(' ', '-')}")
                browser.quit()
                self.assertEqual(counts(writes)[:2], [1, 2])

    def test_page_left_and_come_back_to_starts_afresh(self):
        browser = self.open_page()
        browser.js(RECORD + CLICK)
        browser.wait_for(f"{WRITES}.length >= 6", what="at generation 3")
        browser.open("about:blank")
        browser.back()
        # From the back-forward cache or loaded again, the page is as a new one.
        browser.wait_for("document.readyState === 'complete' && !window.kevraneWrites"
                         " && document.documentElement.classList.contains('ready')",
                         what="opened afresh")
        for control, text in DESIGN_TEXTS:
            with self.subTest(control=control):
                self.assertEqual(browser.js(
                    "return document.getElementById(arguments[0]).textContent;", control), text)
        browser.js(RECORD + CLICK)
        writes = browser.wait_for(f"{WRITES}.length >= 4 && {WRITES}", what="at generation 2")
        self.assertEqual(counts(writes)[:2], [1, 2])

    def test_run_time_error_shows_one_message_and_stops(self):
        browser = self.open_page()
        # A count label that is gone, and so takes no text, stands in for any run-time error.
        browser.js("document.getElementById('lblN').remove();" + RECORD.replace(
            "['lblN', 'lblKVpercent']", "['lblKVpercent']") + CLICK + CLICK)
        browser.wait_for(MESSAGE_SHOWN, what="showing the error")
        self.shot(browser, "run-time-error")
        self.assert_stopped_with_one_message(browser, 'The page has no element "lblN" to show 1')
        # No generation of either run showed anything.
        self.assertEqual(browser.js(f"return {WRITES};"), [])
        self.assertEqual(browser.js(
            "return document.getElementById('lblKVpercent').textContent;"), "00.00000000")

    def test_error_after_the_start_shows_one_message(self):
        cases = [
            # A caption that is gone cannot be placed when a new layout comes during a run's
            # pause: an error of the page's script, thrown through the module.
            ("script error in a run", "", True, "document.getElementById('Label1').remove();",
             "TypeError"),
            # The planted module throws a C++ exception where it places the controls again at
            # a new layout with no run, which reaches main through the pump's wait.
            ("C++ exception between runs", "?fault=late", False,
             "document.documentElement.dataset.plantedFault = '';",
             "A C++ exception planted after the start."),
        ]
        for name, query, press, fault, message in cases:
            with self.subTest(error=name):
                browser = self.open_page(query=query)
                browser.js(RECORD + (CLICK if press else ""))
                if press:
                    browser.wait_for(f"{WRITES}.length >= 4", what="at generation 2")
                browser.js(fault + "window.dispatchEvent(new Event('resize'));")
                browser.wait_for(MESSAGE_SHOWN, what="showing the error")
                written = browser.js(f"return {WRITES}.length;")
                self.shot(browser, f"error-after-the-start-{name.replace(' ', '-')}")
                self.assert_stopped_with_one_message(browser, "")
                self.assertIn(message, browser.js(
                    "return document.getElementById('message').textContent;"))
                # Nothing runs: a generation's pause later, nothing more is written.
                browser.js("window.kevraneLater = false;"
                           " setTimeout(() => { window.kevraneLater = true; }, 200);")
                browser.wait_for("window.kevraneLater", what="200 ms later")
                self.assertEqual(browser.js(f"return {WRITES}.length;"), written)
                browser.quit()

    def open_stopped_page(self, overlay, query=""):
        """Opens the page served with `overlay` in place of some of its files (SiteServer) and
        waits for its message."""
        site = webpage.SiteServer(SITE, overlay)
        self.addCleanup(site.stop)
        browser = self.browser_class()
        self.addCleanup(browser.quit)
        browser.open(site.url + "index.html" + query)
        state = browser.wait_for(f"({MESSAGE_SHOWN} && 'stopped') || ({READY} && 'ready')",
                                 what="showing the error")
        self.assertEqual(state, "stopped", "the page started")
        return browser

    def test_module_that_cannot_load_shows_one_message(self):
        cases = [
            ("script missing", {"kevrane-calculator.js": None}),
            ("wasm missing", {"kevrane-calculator.wasm": None}),
            ("wasm not WebAssembly", {"kevrane-calculator.wasm": b"<!DOCTYPE html>"}),
        ]
        for name, overlay in cases:
            with self.subTest(case=name):
                browser = self.open_stopped_page(overlay)
                self.shot(browser, f"cannot-load-{name.replace(' ', '-')}")
                self.assert_stopped_with_one_message(browser, "The calculator could not start: ")
                browser.quit()

    def test_fault_at_the_start_shows_one_message(self):
        cases = [
            # ?fault=, what the message starts with
            ("exception", "A C++ exception planted at the start."),
            ("unknown", "The calculator stopped: an error of unknown kind."),
            ("abort", "The calculator could not start: the module aborted"),
            ("trap", "The calculator could not start: RuntimeError"),
            ("script", "The calculator could not start: Error: A script error planted"),
        ]
        for fault, message in cases:
            with self.subTest(fault=fault):
                browser = self.open_stopped_page(self.planted_module(), f"?fault={fault}")
                self.shot(browser, f"fault-at-start-{fault}")
                self.assert_stopped_with_one_message(browser, message)
                browser.quit()


class Chromium(PageCases, unittest.TestCase):
    browser_class = webpage.Chromium

    def test_accessibility_tree(self):
        browser = self.open_page()
        tree = browser.cdp("Accessibility.getFullAXTree")["nodes"]
        document = browser.cdp("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        nodes_by_dom = {node.get("backendDOMNodeId"): node for node in tree}
        nodes_by_id = {node["nodeId"]: node for node in tree}

        def node(control):
            found = browser.cdp("DOM.querySelector", {"nodeId": document,
                                                      "selector": f"#{control}"})
            backend = browser.cdp("DOM.describeNode", {"nodeId": found["nodeId"]})
            return nodes_by_dom[backend["node"]["backendNodeId"]]

        def name(ax_node):
            return ax_node.get("name", {}).get("value")

        button = node("cmdKV")
        self.assertEqual(button["role"]["value"], "button")
        self.assertEqual(name(button), DESIGN_TEXTS[0][1])
        cases = [("lblN", "N is currently:"),
                 ("lblKVpercent", "Kevrane Reduction Percentage is currently:")]
        for control, caption in cases:
            with self.subTest(control=control):
                value = node(control)
                self.assertFalse(value.get("ignored"), value)
                self.assertEqual(name(value), caption)
                # Neither the value nor what holds it is a live region.
                ancestor = value
                while ancestor:
                    live = {prop["name"]: prop["value"].get("value")
                            for prop in ancestor.get("properties", [])}.get("live")
                    self.assertIn(live, (None, "off"), ancestor)
                    ancestor = nodes_by_id.get(ancestor.get("parentId"))


class Firefox(PageCases, unittest.TestCase):
    browser_class = webpage.Firefox


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    SITE, PLANTED, ARTIFACTS = sys.argv[1:4]
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
