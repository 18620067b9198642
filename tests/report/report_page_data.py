"""The report page's data as the tests read it: random logs to scan, the
rows a page holds read back from its embedded data (the columns of numbers
decoded as the page decodes them), and the rows of the scanner's JSON in the
same form, to compare.
"""

import html.parser
import json
import time

HOSTILE = [
    b"http://evil.example/><script>window.pwned=1</script>",
    b'http://evil.example/x</script><script>window.pwned=2</script>',
    b"http://evil.example/<img src=x onerror=window.pwned=3>",
    b"http://evil.example/'quoted'\"double\"",
    b"http://bad\xff\xfe.example/\xc3(",
    b"https://<!--comment.example/",
]
PEOPLE = ["Mozilla/5.0 (X11; Linux x86_64) Firefox/120.0", "Mozilla/5.0 (iPhone) Mobile/15E148"]
CRAWLER = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"
SPAM_HOSTS = ["0-0.fr", "007agent-i.fr", "01casino-x.ru"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def make_log(rng, lines):
    out = []
    for _ in range(lines):
        day = rng.randrange(1, 29)
        offset = rng.choice(["+0000", "+0200", "-0500"])
        when = "%02d/%s/2026:%02d:%02d:%02d %s" % (day, MONTHS[rng.randrange(10, 12)], rng.randrange(24),
                                                   rng.randrange(60), rng.randrange(60), offset)
        kind = rng.random()
        agent = CRAWLER if kind < 0.15 else rng.choice(PEOPLE)
        if kind > 0.9:
            referrer = b"http://%s/page%d" % (rng.choice(SPAM_HOSTS).encode(), rng.randrange(3))
        elif kind > 0.8:
            referrer = rng.choice(HOSTILE)
        elif kind > 0.72:  # a search engine's, or a page of its site that is no search
            referrer = rng.choice([b"http://www.google.com/search?q=w%d", b"http://www.google.com/p%d"]) \
                % rng.randrange(3)
        else:
            host = rng.choice([b"news", b"www.blog", b"forum", b"mail"])
            referrer = b"http://%s.example/p%d" % (host, rng.randrange(12))
        page = rng.choice([b"/", b"/index.html", b"/docs/manual.pdf", b"/about.php", b"/images/logo.png"])
        out.append(b'10.0.0.%d - - [%s] "GET %s HTTP/1.1" 200 100 "%s" "%s"\n'
                   % (rng.randrange(256), when.encode(), page, referrer, agent.encode()))
    return b"".join(out)


class DataReader(html.parser.HTMLParser):
    """The text of the page's <script type="application/json"> element."""

    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = []

    def handle_starttag(self, tag, attrs):
        self.inside = tag == "script" and ("type", "application/json") in attrs

    def handle_endtag(self, tag):
        self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text.append(data)


def page_data(page):
    reader = DataReader()
    reader.feed(page)
    return json.loads("".join(reader.text))


def iso(data, seconds, offset):
    if seconds is None:
        return ""
    t = time.gmtime(data["firstTime"] + seconds)
    sign = "-" if offset < 0 else "+"
    return time.strftime("%Y-%m-%dT%H:%M:%S", t) + "%s%02d:%02d" % (sign, abs(offset) // 60, abs(offset) % 60)


DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def numbers(text, nullable=False):
    """A column of numbers as the page's data writes it (see ReportFormat.cpp)."""
    out, code, scale = [], 0, 1
    for c in text:
        digit = DIGITS.index(c)
        code += (digit & 31) * scale
        scale *= 32
        if digit < 32:
            if nullable and code == 0:
                out.append(None)
            else:
                code -= 1 if nullable else 0
                out.append(-(code + 1) // 2 if code % 2 else code // 2)
            code, scale = 0, 1
    return out


def rows_from_page(data):
    """The page's columns read back as the JSON's rows."""
    r = {name: column if name == "referrer" else numbers(column, name in ("firstStep", "lastAfter"))
         for name, column in data["rows"].items()}
    for k, name in enumerate(["type", "bot", "spam", "firstOffset", "lastOffset"]):
        r[name] = [data["classes"][c][k] for c in r["class"]]
    rows = []
    le = de = first = 0
    for i in range(len(r["referrer"])):
        lb, le = le, le + r["landingCount"][i]
        db, de = de, de + r["dayCount"][i]
        first = first if r["firstStep"][i] is None else first + r["firstStep"][i]
        seen = None if r["firstStep"][i] is None else first
        last = None if r["lastAfter"][i] is None else (seen or 0) + r["lastAfter"][i]
        kind, source = data["sources"][r["source"][i]]
        rows.append({
            "type": data["types"][r["type"][i]], "clicks": r["clicks"][i],
            "referrer": data["origins"][r["origin"][i]] + r["referrer"][i],
            "landing": data["pages"][r["landing"][i]],
            "first_seen": iso(data, seen, r["firstOffset"][i]),
            "last_seen": iso(data, last, r["lastOffset"][i]), "bot": bool(r["bot"][i]),
            "source_kind": kind, "source": source,
            "landings": [{"path": data["pages"][r["landingPage"][k]], "clicks": r["landingClicks"][k]}
                         for k in range(lb, le)],
            "days": [{"date": time.strftime("%Y-%m-%d", time.gmtime((data["firstDay"] + r["day"][k]) * 86400)),
                      "clicks": r["dayClicks"][k]} for k in range(db, de)],
        })
    return rows


def rows_from_json(results):
    return [{"type": row["type"], "clicks": int(row["clicks"]),
             "referrer": row["referrer"], "landing": row["landing"], "first_seen": row["first_seen"],
             "last_seen": row["last_seen"], "bot": row.get("bot", False) or row["type"] == "BOT",
             "source_kind": row["source_kind"], "source": row["source"],
             "landings": row["landings"], "days": row["days"]} for row in results["rows"]]


def category(row):
    return 2 if row["type"] == "SPM" else 1 if row["bot"] else 0
