"""The live report of backtrail-scan --serve, in headless Chromium and by plain HTTP, on 127.0.0.1 only.

Writes a random access log (hostile referrers among its lines), serves it with
the built backtrail-scan --serve --interval 0.3 and checks
  - by plain HTTP: the page with its policy (connect-src 'self'), a wrong Host
    refused, a POST refused, nothing but the page and its events;
  - in the browser: the page opened with a date range, a search, a sort, a
    scroll and a row's details; lines appended to the log show in place (a new
    row, more clicks in the open row) with all of these kept and
    the status line "Live: updated HH:MM:SS, 1 file followed"; nothing of the
    log runs, on the page as served or after an update;
  - the server ended: the page says the connection is lost; started again on
    the same port: the page reconnects and shows the rows again;
  - a connection that asks for the events and never reads while lines pour
    in: the page still gets every round, up to the last line.
"""
import argparse
import http.client
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "report"))
from report_browser_test import check, texts  # noqa: E402
from report_page_data import make_log  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STATUS = re.compile(r"^Live: updated \d\d:\d\d:\d\d, 1 file followed$")


def browser(args):
    """Headless Chromium that reaches 127.0.0.1 and no other host."""
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--no-proxy-server",
                 "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
                 "--disable-sync", "--lang=en-US", "--user-data-dir=" + args.profile]:
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def line(referrer, page=b"/index.html"):
    when = time.strftime("%d/%b/%Y:%H:%M:%S +0000", time.gmtime()).encode()
    return b'10.0.0.1 - - [%s] "GET %s HTTP/1.1" 200 100 "%s" "Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0"\n' \
        % (when, page, referrer)


def serve(scan, log, port=0):
    process = subprocess.Popen([scan, "--serve", "127.0.0.1:%d" % port, "--interval", "0.3", "--quiet",
                                "--domain", "example.org", log], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    first = process.stderr.readline().decode()
    found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
    check(found is not None, "no address printed: " + first)
    return process, found.group(0), int(found.group(1))


def stop(process):
    process.send_signal(signal.SIGINT)
    process.wait(timeout=30)


def request(port, method, path, host=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request(method, path, headers={"Host": host or "127.0.0.1:%d" % port})
    response = connection.getresponse()
    body = response.read() if path != "/events" else b""
    connection.close()
    return response.status, body


def append(log, data):
    with open(log, "ab") as f:
        f.write(data)


def wait_for(driver, what, condition, seconds=20):
    try:
        WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: condition())
    except Exception:
        check(False, "the page never showed " + what)


def check_plain_http(port):
    status, body = request(port, "GET", "/")
    check(status == 200 and b"connect-src 'self'" in body, "the page or its policy is missing")
    check(request(port, "GET", "/", host="evil.example")[0] == 421, "a wrong Host is served")
    check(request(port, "POST", "/")[0] == 405, "a POST is served")
    check(request(port, "GET", "/report.html")[0] == 404, "a path outside the page is served")


def shown_referrers(driver):
    """The referrers of the rows in the document, in their order (lone surrogates made U+FFFD)."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#viewport .row')].sort((a, b) => a.dataset.pos - b.dataset.pos)
          .map((r) => r.children[2].title.toWellFormed());""")


def check_live_page(args, folder):
    log = os.path.join(folder, "access.log")
    rng = random.Random(7)
    with open(log, "wb") as f:
        f.write(make_log(rng, 400) + line(b"http://aaa-keep.example/open-me"))
    process, url, port = serve(args.scan, log)
    driver = None
    try:
        check_plain_http(port)
        driver = browser(args)
        driver.get(url + "#range=2026-11-01..2027-01-31&who=all&sort=referrer.asc&q=example")
        live = lambda: driver.execute_script("return Number(document.body.dataset.live || 0)")  # noqa: E731
        wait_for(driver, "its first rows", lambda: live() > 0)
        check(driver.execute_script("return window.pwned === undefined"), "text from the log ran")
        check(not driver.find_elements(By.CSS_SELECTOR, "img, iframe, object, embed"), "log text became markup")
        # The view: a search, a sort, a scroll and an open row; a mark that a reload would lose.
        driver.execute_script("window.stillTheSamePage = true")
        open_row = driver.execute_script("""
            const v = document.getElementById('viewport');
            for (const r of v.querySelectorAll('.row'))
              if (r.querySelector('.cell[title="http://aaa-keep.example/open-me"]')) {
                r.click();
                return Number(r.dataset.row);
              }
            return null;""")
        check(open_row is not None, "the row to open is not listed")
        driver.execute_script("document.getElementById('viewport').scrollTop = 120")
        scroll = driver.execute_script("return document.getElementById('viewport').scrollTop")
        count_before = driver.find_element(By.ID, "count").text
        version = live()
        append(log, line(b"http://aaa-keep.example/open-me", b"/docs/manual.pdf") * 2
               + line(b"http://aaa-fresh.example/new") + line(b"http://evil.example/<script>window.pwned=9</script>"))
        wait_for(driver, "the appended lines", lambda: live() > version
                 and "Clicks3" in driver.find_element(By.ID, "details-facts").text.replace("\n", ""))
        check(driver.execute_script("return window.stillTheSamePage === true"), "the page was loaded anew")
        check(driver.find_element(By.ID, "search").get_attribute("value") == "example", "the search was lost")
        check([driver.find_element(By.ID, d).get_attribute("value") for d in ("from", "to")]
              == ["2026-11-01", "2027-01-31"], "the date range was lost")
        check(driver.find_element(By.CSS_SELECTOR, "[data-sort=referrer]").get_attribute("aria-sort") == "ascending",
              "the sort was lost")
        check(driver.execute_script("return document.getElementById('viewport').scrollTop") == scroll,
              "the scroll was lost")
        check(driver.find_element(By.ID, "details-referrer").text == "http://aaa-keep.example/open-me",
              "the open row changed")
        check(driver.find_element(By.ID, "count").text != count_before, "the new row is not counted")
        check(STATUS.match(driver.find_element(By.ID, "status").text),
              "status line: " + driver.find_element(By.ID, "status").text)
        driver.execute_script("document.getElementById('viewport').scrollTop = 0")
        wait_for(driver, "the new row first in the sort",
                 lambda: shown_referrers(driver)[:1] == ["http://aaa-fresh.example/new"])
        referrers = shown_referrers(driver)
        check(referrers == sorted(referrers, key=lambda r: (r.lower(), r)), "rows out of the kept sort")
        check(all("example" in r.lower() for r in referrers), "rows outside the kept search")
        driver.get(url + "#who=all&q=evil")
        wait_for(driver, "the rows", lambda: live() > 0)
        check(driver.execute_script("return window.pwned === undefined"), "text from an update ran")
        check("<script>window.pwned=9</script>" in " ".join(texts(driver, "#viewport .row")),
              "a hostile referrer is not shown as text")
        links = driver.find_elements(By.CSS_SELECTOR, "a")
        check(all(a.get_attribute("href").startswith(("http://", "https://")) for a in links),
              "a link that is no http(s)")
        check(all(a.get_attribute("rel") == "noreferrer noopener" for a in links), "a link without rel")

        # The server goes: the page says so; it comes back: the page reconnects.
        stop(process)
        wait_for(driver, "the lost connection",
                 lambda: "connection lost" in driver.find_element(By.ID, "status").text)
        process, url, port = serve(args.scan, log, port)
        wait_for(driver, "the rows again after reconnecting",
                 lambda: STATUS.match(driver.find_element(By.ID, "status").text)
                 and "<script>window.pwned=9</script>" in " ".join(texts(driver, "#viewport .row")))

        # A connection that never reads while lines pour in, round after round.
        silent = socket.create_connection(("127.0.0.1", port))
        silent.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        silent.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
        driver.get(url + "#who=all&q=pour")
        wait_for(driver, "the rows", lambda: live() > 0)
        padding = b"x" * 1500
        for batch in range(40):
            append(log, b"".join(line(b"http://pour%d-%d.example/%s" % (batch, k, padding)) for k in range(50)))
            time.sleep(0.1)
        wait_for(driver, "the last line poured in",
                 lambda: driver.find_element(By.ID, "count").text.startswith("2,000 of"), seconds=60)
        silent.close()
    finally:
        if driver:
            driver.quit()
        if process.poll() is None:
            stop(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scan", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        args.profile = os.path.join(folder, "profile")
        check_live_page(args, folder)
    print("live report: all checks passed")


if __name__ == "__main__":
    main()
