"""What the real-window run drives the program with: a web server on
127.0.0.1 that answers the web view's every page, the program's window found
and clicked through xdotool, screenshots, the links of an exported page, and
a session of its own (window manager, settings folder) for the program.
"""

import html
import http.server
import os
import re
import socketserver
import subprocess
import threading
import time
from html.parser import HTMLParser
from urllib.parse import urlsplit

OWN_DOMAIN = "www.example.org"
SITE_TITLE = "Example site"
REFERRER_TITLE = "Referring page"


class Failure(Exception):
    pass


class Log:
    def __init__(self):
        self.start = time.monotonic()

    def __call__(self, text):
        print(f"[{time.monotonic() - self.start:6.1f}s] {text}", flush=True)


log = Log()


# --- The web view's proxy ------------------------------------------------------


class PageServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), PageHandler)
        self.lock = threading.Lock()
        self.requests = []

    def record(self, line):
        with self.lock:
            self.requests.append(line)

    def seen(self):
        with self.lock:
            return list(self.requests)


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_page(self, status, title, body_text):
        body = (
            "<!DOCTYPE html><html><head><meta charset='utf-8'><title>"
            + html.escape(title)
            + "</title></head><body style='font-family:sans-serif'><h1>"
            + html.escape(title)
            + "</h1><p>"
            + html.escape(body_text)
            + "</p></body></html>"
        ).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        self.server.record(f"{self.command} {self.path}")
        address = urlsplit(self.path)
        if not address.scheme:
            self.send_page(400, "Not a proxy request", self.path)
        elif address.path == "/favicon.ico":
            self.send_page(404, "Not found", self.path)
        elif address.hostname in (OWN_DOMAIN, "example.org"):
            self.send_page(200, SITE_TITLE, "The web site of the program, served on 127.0.0.1.")
        else:
            self.send_page(200, REFERRER_TITLE, self.path)

    do_HEAD = do_GET

    def do_POST(self):
        self.server.record(f"{self.command} {self.path}")
        self.send_page(405, "Not allowed", self.path)

    def do_CONNECT(self):
        # Secure pages would need a tunnel to the outside: refused.
        self.server.record(f"{self.command} {self.path}")
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.close_connection = True


# --- The X session -------------------------------------------------------------


def run(args, timeout=15, check=True):
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def poll(what, test, timeout, interval=0.2):
    """Calls test until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def window_name(wid):
    return run(["xdotool", "getwindowname", wid], check=False).strip()


def visible_windows(pattern=""):
    """Visible windows with a title (xdotool's pattern: part of it, any letter case), with their titles."""
    ids = run(["xdotool", "search", "--onlyvisible", "--name", pattern], check=False).split()
    named = [(wid, window_name(wid)) for wid in ids]
    return [(wid, name) for wid, name in named if name]


def find_windows(pattern):
    """Visible top-level windows whose whole title matches the pattern."""
    return [wid for wid, name in visible_windows(pattern) if re.fullmatch(pattern, name)]


def wait_window(pattern, timeout=30):
    try:
        ids = poll(f"a window titled /{pattern}/", lambda: find_windows(pattern), timeout)
    except Failure as failure:
        raise Failure(f"{failure}; windows in sight: {[name for _, name in visible_windows()]}")
    return ids[0]


def wait_gone(wid, timeout=15):
    def gone():
        return wid not in run(["xdotool", "search", "--onlyvisible", "--name", ""], check=False).split()

    poll(f"window {wid} to close", gone, timeout)


def geometry(wid):
    """Absolute left, top, width and height of a window's own area (without the frame)."""
    info = run(["xwininfo", "-id", wid])

    def field(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))

    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def activate(wid):
    run(["xdotool", "windowactivate", "--sync", wid], check=False)
    poll(f"window {wid} to take the focus", lambda: run(["xdotool", "getactivewindow"], check=False).strip() == wid, 10)


def pointer():
    found = re.search(r"x:(\d+) y:(\d+)", run(["xdotool", "getmouselocation"]))
    return (int(found.group(1)), int(found.group(2)))


def click(x, y, count=1):
    # Not "mousemove --sync": it waits for a motion that never comes when the
    # pointer is already there.
    run(["xdotool", "mousemove", str(x), str(y)])
    poll(f"the pointer at {x}, {y}", lambda: pointer() == (x, y), 5, 0.05)
    time.sleep(0.1)
    run(["xdotool", "click", "--repeat", str(count), "--delay", "80", "1"])


def keys(*names):
    run(["xdotool", "key", "--delay", "60", *names])


def type_text(text):
    run(["xdotool", "type", "--delay", "40", text])


class Screenshots:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def take(self, name, wid=None):
        self.count += 1
        path = os.path.join(self.folder, f"{self.count:02d}-{name}.png")
        time.sleep(0.4)  # the last paint lands
        run(["import", "-window", wid or "root", path], timeout=30, check=False)
        log(f"screenshot {os.path.basename(path)}")
        return path


class MainWindow:
    """Clicks at the design places of the main window's controls."""

    def __init__(self, wid):
        self.wid = wid
        left, top, width, height = geometry(wid)
        # The window is opened at its design size: a client area of 897 by 614
        # pixels under the menu bar.
        self.menu_bar = height - 614
        if not 10 <= self.menu_bar <= 60:
            raise Failure(f"the main window is {width} x {height}, not its design size 897 x 614 plus a menu bar")
        self.left, self.top = left, top

    def at(self, place):
        return (self.left + place[0], self.top + self.menu_bar + place[1])

    def click(self, place, count=1):
        activate(self.wid)
        click(*self.at(place), count=count)

    def menu(self, position, item=0):
        """Opens the menu bar's menu at a position (0 is File) and starts its first item (of File: any item)."""
        activate(self.wid)
        click(self.left + 14, self.top + self.menu_bar // 2)
        time.sleep(0.3)
        if position == 0:
            keys(*(["Down"] * (item + 1)))
        else:
            keys(*(["Right"] * position))
        time.sleep(0.2)
        keys("Return")


# --- Reading the outputs -------------------------------------------------------


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []
        self.href = None
        self.text = ""

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.href = dict(attrs).get("href")
            self.text = ""

    def handle_data(self, data):
        if self.href is not None:
            self.text += data

    def handle_endtag(self, tag):
        if tag == "a" and self.href is not None:
            self.links.append((self.href, self.text))
            self.href = None


def links_of(path):
    parser = Links()
    with open(path, encoding="utf-8", errors="replace") as page:
        parser.feed(page.read())
    return parser.links


def expect(condition, text):
    if not condition:
        raise Failure(text)
    log(f"ok: {text}")


# --- The run -------------------------------------------------------------------


def start_window_manager(env, output):
    wm_log = open(os.path.join(output, "openbox.log"), "w")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=wm_log, stderr=subprocess.STDOUT)

    def ready():
        check = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in check

    poll("the window manager", ready, 20)
    log("openbox manages the screen")
    return wm


def session_environment(home):
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy") and not k.startswith("QT_")}
    folders = {
        "HOME": "home",
        "XDG_CONFIG_HOME": "config",
        "XDG_DATA_HOME": "data",
        "XDG_CACHE_HOME": "cache",
        "XDG_STATE_HOME": "state",
        "XDG_RUNTIME_DIR": "runtime",
    }
    for variable, name in folders.items():
        path = os.path.join(home, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[variable] = path
    return env
