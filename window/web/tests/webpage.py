"""Drives a page in headless Chromium (selenium and its DevTools) or Firefox ESR (Marionette).

Each browser gets a profile of its own in a fresh folder, and each site a server of its own on
127.0.0.1 and a port the system picks, so that runs side by side never meet. Both browsers offer
the same few calls: open, js (a function body that returns a JSON value), wait_for (a JavaScript
expression polled until it is truthy), set_viewport and screenshot.
"""

import base64
import contextlib
import functools
import html
import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse

# Long enough for a busy machine; a condition that holds returns as soon as it does.
TIMEOUT = float(os.environ.get("KEVRANE_WEB_TIMEOUT", "60"))


class Failure(AssertionError):
    pass


# -- the site ----------------------------------------------------------------------------------

FRAME = "frame.test"


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".mjs": "text/javascript", ".webmanifest": "application/manifest+json",
                             ".json": "application/json", ".svg": "image/svg+xml"})

    def __init__(self, *args, overlay, **kwargs):
        self.overlay = overlay
        super().__init__(*args, **kwargs)

    def do_GET(self):
        name = urllib.parse.urlsplit(self.path).path.lstrip("/")
        if name in self.overlay:
            self._send_overlay(self.overlay[name])
            return
        # A viewport smaller than the browser's smallest window: the page in a frame of that
        # size, on the same origin. /frame.test?src=PAGE&width=W&height=H
        if self.path.startswith(f"/{FRAME}?"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            src, width, height = (html.escape(query[key][0]) for key in ("src", "width", "height"))
            body = (f'<!DOCTYPE html><html><head><meta charset="utf-8"><title>frame</title></head>'
                    f'<body style="margin:0"><iframe src="{src}" width="{width}" height="{height}"'
                    f' style="border:0;display:block"></iframe></body></html>').encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def _send_overlay(self, replacement):
        if replacement is None:
            self.send_error(404)
            return
        if isinstance(replacement, bytes):
            body = replacement
        else:
            with open(replacement, "rb") as file:
                body = file.read()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(self.path.split("?")[0]))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def end_headers(self):
        # Every load asks the server again, as a host serving a new version would be asked.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


class SiteServer:
    """Serves a folder over HTTP/1.0 (one request a connection, so that stop() leaves nothing
    answering) on 127.0.0.1 and a free port. `overlay` maps a file's name in the folder to what
    is served in its place: another file's path, bytes, or None for "404 Not Found"."""

    def __init__(self, root, overlay=None):
        handler = functools.partial(_Handler, directory=root, overlay=overlay or {})
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.running = True

    def stop(self):
        if self.running:
            self.running = False
            self.httpd.shutdown()
            self.httpd.server_close()
            self.thread.join()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


# -- browsers ----------------------------------------------------------------------------------

class Browser:
    name = "browser"

    def __init__(self, lang="en-US", width=1024, height=768, scale=1, dark=False, forced=False,
                 font=16):
        self.lang, self.width, self.height, self.scale = lang, width, height, scale
        self.dark, self.forced, self.font = dark, forced, font
        self.profile = tempfile.mkdtemp(prefix=f"kevrane-{self.name}-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()

    def wait_for(self, expression, timeout=TIMEOUT, what=None):
        """Polls a JavaScript expression until it is truthy and returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.js(f"return ({expression});")
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"{self.name}: after {timeout:.0f} s still not {what or expression}")
            time.sleep(0.05)

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(self.png())
        return path

    def _remove_profile(self):
        shutil.rmtree(self.profile, ignore_errors=True)


class Chromium(Browser):
    name = "chromium"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ["--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", f"--user-data-dir={self.profile}",
                     f"--lang={self.lang}", f"--window-size={self.width},{self.height}"]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        # chromedriver turns off the throttling of hidden pages' timers; a user's browser has it.
        options.add_experimental_option("excludeSwitches", [
            "disable-background-timer-throttling", "disable-backgrounding-occluded-windows"])
        options.add_experimental_option("prefs", {"intl.accept_languages": self.lang,
                                                  "webkit.webprefs.default_font_size": self.font})
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver",
                          log_path=os.devnull)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            self._remove_profile()
            raise
        self.set_viewport(self.width, self.height)
        features = [{"name": "prefers-color-scheme", "value": "dark" if self.dark else "light"}]
        if self.forced:
            features.append({"name": "forced-colors", "value": "active"})
        self.cdp("Emulation.setEmulatedMedia", {"features": features})

    @staticmethod
    def version():
        return subprocess.run([shutil.which("chromium") or "/usr/bin/chromium", "--version"],
                              capture_output=True, text=True).stdout.strip()

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def set_viewport(self, width, height):
        """The page's viewport in CSS px; at a scale of 2 it is what 200 % zoom makes of a
        window twice as large."""
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": self.scale,
                  "mobile": False})

    def open(self, url):
        self.driver.get(url)

    def back(self):
        self.driver.back()

    def js(self, body, *args):
        return self.driver.execute_script(body, *args)

    def press_keys(self, *keys):
        from selenium.webdriver.common.action_chains import ActionChains
        actions = ActionChains(self.driver)
        for key in keys:
            actions.key_down(key).key_up(key)
        actions.perform()

    def png(self):
        return self.driver.get_screenshot_as_png()

    def quit(self):
        with contextlib.suppress(Exception):
            self.driver.quit()
        self._remove_profile()


class Firefox(Browser):
    """Firefox ESR through Marionette, its own WebDriver dialect: each message is its length,
    a colon and a JSON array [0, id, command, parameters]; each answer [1, id, error, result]."""
    name = "firefox"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        prefs = {
            "marionette.port": 0,  # a free port, which Firefox writes to MarionetteActivePort
            "intl.accept_languages": self.lang,
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "browser.startup.page": 0,
            "app.update.auto": False,
            "app.normandy.enabled": False,
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "browser.safebrowsing.update.enabled": False,
            "extensions.update.enabled": False,
            "network.captive-portal-service.enabled": False,
            "network.connectivity-service.enabled": False,
            "layout.css.devPixelsPerPx": str(float(self.scale)),
            "font.size.variable.x-western": self.font,
            # 0 asks pages for dark, 1 for light.
            "layout.css.prefers-color-scheme.content-override": 0 if self.dark else 1,
        }
        if self.forced:
            prefs["browser.display.document_color_use"] = 2  # always the user's colours
            prefs["ui.useAccessibilityTheme"] = 1
        with open(os.path.join(self.profile, "user.js"), "w") as file:
            for key, value in prefs.items():
                file.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        self.log = open(os.path.join(self.profile, "firefox.log"), "w")
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1")
        self.process = subprocess.Popen(
            [shutil.which("firefox-esr") or shutil.which("firefox") or "firefox-esr",
             "-headless", "-marionette", "-no-remote", "-profile", self.profile, "about:blank"],
            stdout=self.log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        self.socket = None
        self.last_id = 0
        try:
            self._connect()
            self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {}}})
            self.set_viewport(self.width, self.height)
        except Exception:
            self.quit()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + TIMEOUT
        def read_port():
            with contextlib.suppress(FileNotFoundError), open(port_file) as file:
                return file.read().strip()

        while not read_port():
            if self.process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(self.profile, "firefox.log")) as log:
                    raise Failure("firefox did not open Marionette; its log: "
                                  + log.read()[-2000:])
            time.sleep(0.05)
        port = int(read_port())
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT * 2)
        self.buffer = b""
        hello = json.loads(self._receive())
        if hello.get("marionetteProtocol") != 3:
            raise Failure(f"unknown Marionette protocol: {hello}")

    def _receive(self):
        while b":" not in self.buffer:
            self._fill()
        length, _, self.buffer = self.buffer.partition(b":")
        while len(self.buffer) < int(length):
            self._fill()
        message, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return message

    def _fill(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise Failure("firefox closed the Marionette connection")
        self.buffer += chunk

    def command(self, name, params=None):
        self.last_id += 1
        body = json.dumps([0, self.last_id, name, params or {}]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, message_id, error, result = json.loads(self._receive())
            if kind == 1 and message_id == self.last_id:
                break
        if error:
            raise Failure(f"firefox: {name}: {error.get('error')}: {error.get('message')}")
        return result

    def set_viewport(self, width, height):
        # The window's frame, if any, is what its outer size has beyond the viewport.
        self.command("WebDriver:SetWindowRect", {"width": width, "height": height})
        inner = self.js("return [window.innerWidth, window.innerHeight];")
        if inner != [width, height]:
            self.command("WebDriver:SetWindowRect", {"width": 2 * width - inner[0],
                                                     "height": 2 * height - inner[1]})
            inner = self.js("return [window.innerWidth, window.innerHeight];")
        # Firefox's windows are at least 500 px wide: a narrower viewport is a frame's.
        self.frame = None if inner[0] == width else (width, height)

    def open(self, url):
        if not self.frame or not url.startswith("http"):
            self.command("WebDriver:Navigate", {"url": url})
            return
        parts = urllib.parse.urlsplit(url)
        query = urllib.parse.urlencode({"src": parts.path.rsplit("/", 1)[-1],
                                        "width": self.frame[0], "height": self.frame[1]})
        folder = parts.path.rsplit("/", 1)[0]
        self.command("WebDriver:Navigate",
                     {"url": f"{parts.scheme}://{parts.netloc}{folder}/{FRAME}?{query}"})
        frame = self.command("WebDriver:FindElement", {"using": "css selector",
                                                       "value": "iframe"})["value"]
        self.command("WebDriver:SwitchToFrame", {"element": next(iter(frame.values()))})

    def back(self):
        self.command("WebDriver:Back")

    def js(self, body, *args):
        return self.command("WebDriver:ExecuteScript",
                            {"script": body, "args": list(args)}).get("value")

    def press_keys(self, *keys):
        steps = [step for key in keys for step in ({"type": "keyDown", "value": key},
                                                   {"type": "keyUp", "value": key})]
        self.command("WebDriver:PerformActions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": steps}]})
        self.command("WebDriver:ReleaseActions")

    def png(self):
        return base64.b64decode(self.command("WebDriver:TakeScreenshot", {})["value"])

    def quit(self):
        if self.socket:
            with contextlib.suppress(Exception):
                self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
            self.socket.close()
            self.socket = None
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(timeout=20)
        if self.process.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.process.pid, 9)
            self.process.wait()
        self.log.close()
        self._remove_profile()


# The W3C WebDriver's codes of the keys the tests press.
TAB, ENTER, SPACE = "\ue004", "\ue007", " "

BROWSERS = {"chromium": Chromium, "firefox": Firefox}
