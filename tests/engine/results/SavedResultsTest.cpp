#include "PlainSavedResults.h"
#include "TestSupport.h"

#include "engine/results/SavedResults.h"
#include "engine/results/formats/Formats.h"
#include "engine/results/formats/Output.h"
#include "engine/results/formats/TextOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace backtrail;
using namespace backtrail::engine;

namespace {

// Results as a scan could have written them: what the text writers below
// turn into JSON of version 1 or 2.
struct Model
{
    struct Item
    {
        std::string text; // a landing page's path, or a day's date
        std::uint32_t clicks = 0;
    };
    struct Row
    {
        std::string type, referrer, landing, ext, firstSeen, lastSeen, sourceKind, source;
        std::uint32_t clicks = 1;
        bool bot = false;
        std::vector<Item> landings, days;
    };
    bool dupes = true, details = false, types = true, https = true, crawlers = false, spam = false;
    std::string domain, since, until, logFormat = "auto";
    std::int64_t filesDone = 1, lines = 0, links = 0, hiddenCrawler = 0, hiddenSpam = 0, outside = 0;
    std::vector<Row> rows;
    std::vector<std::pair<std::string, std::string>> unreadable;
};

// Bytes a log can hold in a referrer or a path: plain text, the JSON's own
// quote and backslash, control characters, UTF-8 of all lengths, and bytes
// that are no UTF-8.
std::string hostile(std::mt19937& random)
{
    static const char* const pieces[] = {"a",
                                         "http://x.example/",
                                         "\"",
                                         "\\",
                                         "\n",
                                         "\t",
                                         "\x01",
                                         "\x1f",
                                         "\x7f",
                                         "/",
                                         "é",
                                         "€",
                                         "😀",
                                         "\x80",
                                         "\xff",
                                         "\xc3",
                                         "\xed\xa0\x80",
                                         " ",
                                         "</",
                                         "\\u0041"};
    std::string text;
    for (int n = int(random() % 8); n > 0; --n)
        text += pieces[random() % std::size(pieces)];
    return text;
}

// The length of the UTF-8 sequence at `p` (0 when it is none, or a surrogate's).
std::size_t utf8Length(std::string_view text, std::size_t p)
{
    const auto byte = [&](std::size_t k) { return k < text.size() ? unsigned(std::uint8_t(text[k])) : 0U; };
    const unsigned c = byte(p);
    const auto follows = [&](std::size_t n) {
        for (std::size_t k = 1; k < n; ++k)
            if ((byte(p + k) & 0xC0) != 0x80)
                return false;
        return true;
    };
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c < 0xE0 && follows(2))
        return 2;
    if (c >= 0xE0 && c < 0xF0 && follows(3) && !(c == 0xE0 && byte(p + 1) < 0xA0)
        && !(c == 0xED && byte(p + 1) >= 0xA0))
        return 3;
    if (c >= 0xF0 && c < 0xF5 && follows(4) && !(c == 0xF0 && byte(p + 1) < 0x90)
        && !(c == 0xF4 && byte(p + 1) >= 0x90))
        return 4;
    return 0;
}

// A JSON string of the bytes, each character written one of the ways JSON
// allows at random; a byte that is no UTF-8 as the lone surrogate standing for it.
std::string jsonString(std::string_view bytes, std::mt19937& random, bool loneSurrogate = false)
{
    static constexpr char kHex[] = "0123456789abcdef";
    auto unit = [&](std::string& out, std::uint32_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += (random() % 2 ? kHex : "0123456789ABCDEF")[(u >> shift) & 0xF];
    };
    std::string out = "\"";
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t n = utf8Length(bytes, p);
        const auto c = std::uint8_t(bytes[p]);
        if (n == 0) {
            unit(out, 0xDC00 + c);
            ++p;
            continue;
        }
        std::uint32_t code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k)
            code = code << 6 | (std::uint8_t(bytes[p + k]) & 0x3F);
        const bool mustEscape = code < 0x20 || code == '"' || code == '\\';
        if (mustEscape && random() % 2 && (code == '"' || code == '\\' || code == '\n' || code == '\t')) {
            out += '\\';
            out += code == '\n' ? 'n' : code == '\t' ? 't' : char(code);
        } else if (mustEscape || random() % 4 == 0) {
            if (code >= 0x10000) {
                unit(out, 0xD800 + ((code - 0x10000) >> 10));
                unit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                unit(out, code);
            }
        } else {
            out.append(bytes.substr(p, n));
        }
        p += n;
    }
    // Now and then a lone surrogate that stands for no byte (Qt's UTF-8 writes it as "?").
    if (loneSurrogate && random() % 16 == 0)
        unit(out, random() % 2 ? 0xD801 : 0xDC05);
    return out + '"';
}

// Writes the model as JSON of version 1 (clicks as seven digits) or 2 (a
// format name and version first, clicks as numbers), with its members and
// white space in an order of the random's choosing.
std::string writePlain(const Model& m, int version, std::mt19937& random)
{
    const bool shuffled = random() % 4 == 0;
    const std::string gap = random() % 2 ? "\n  " : "";
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    auto str = [&](std::string_view text) { return jsonString(text, random); };
    // A text of the log's, where anything may stand.
    auto any = [&](std::string_view text) { return jsonString(text, random, true); };
    std::vector<std::string> members;
    if (version == 2)
        members = {"\"format\": \"backtrail-results\"", "\"version\": 2"};
    members.push_back("\"settings\": {\"domain\": " + str(m.domain) + ", \"dupes\": " + flag(m.dupes) + ", \"types\": "
                      + flag(m.types) + ", \"https\": " + flag(m.https) + ", \"hide_crawlers\": " + flag(m.crawlers)
                      + ", \"hide_spam\": " + flag(m.spam) + ", \"since\": " + str(m.since)
                      + ", \"until\": " + str(m.until) + ", \"log_format\": " + str(m.logFormat)
                      + ", \"details\": " + flag(m.details) + ", \"by_site\": false, \"by_source\": false}");
    members.push_back("\"stopped\": false");
    const std::pair<const char*, std::int64_t> counters[] = {{"files_done", m.filesDone},
                                                             {"lines_scanned", m.lines},
                                                             {"links_found", m.links},
                                                             {"hidden_crawler_lines", m.hiddenCrawler},
                                                             {"hidden_spam_lines", m.hiddenSpam},
                                                             {"lines_outside_range", m.outside}};
    for (const auto& [name, value] : counters)
        members.push_back("\"" + std::string(name) + "\": " + std::to_string(value));
    members.push_back("\"status\": " + any(hostile(random)));
    std::string rows = "\"rows\": [";
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const Model::Row& r = m.rows[i];
        std::string clicks;
        if (version == 2)
            clicks = std::to_string(r.clicks);
        else if (m.dupes)
            clicks = "\"" + std::string(7 - std::min<std::size_t>(7, std::to_string(r.clicks).size()), '0')
                + std::to_string(r.clicks) + "\"";
        else
            clicks = "\"\"";
        std::vector<std::string> fields = {"\"type\": " + any(r.type),
                                           "\"clicks\": " + clicks,
                                           "\"referrer\": " + any(r.referrer),
                                           "\"landing\": " + any(r.landing),
                                           "\"first_seen\": " + str(r.firstSeen),
                                           "\"last_seen\": " + str(r.lastSeen),
                                           "\"bot\": " + flag(r.bot),
                                           "\"ext\": " + str(r.ext)};
        if (!r.sourceKind.empty()) {
            fields.push_back("\"source_kind\": " + str(r.sourceKind));
            fields.push_back("\"source\": " + str(r.source));
            fields.push_back("\"keyword\": " + any(hostile(random)));
        }
        if (m.details) {
            for (const auto* list : {&r.landings, &r.days}) {
                std::string items = list == &r.landings ? "\"landings\": [" : "\"days\": [";
                for (std::size_t k = 0; k < list->size(); ++k)
                    items += std::string(k ? ", " : "") + (list == &r.landings ? "{\"path\": " : "{\"date\": ")
                        + str((*list)[k].text) + ", \"clicks\": " + std::to_string((*list)[k].clicks) + "}";
                fields.push_back(items + "]");
            }
        }
        if (shuffled)
            std::shuffle(fields.begin(), fields.end(), random);
        rows += (i ? ",\n    {" : "\n    {");
        for (std::size_t k = 0; k < fields.size(); ++k)
            rows += (k ? ", " : "") + fields[k];
        rows += '}';
    }
    members.push_back(rows + "]");
    std::string unreadable = "\"unreadable\": [";
    for (std::size_t i = 0; i < m.unreadable.size(); ++i)
        unreadable += std::string(i ? ", " : "") + "{\"path\": " + any(m.unreadable[i].first)
            + ", \"error\": " + any(m.unreadable[i].second) + "}";
    members.push_back(unreadable + "]");
    if (shuffled) // rows before the settings too
        std::shuffle(members.begin(), members.end(), random);
    std::string text = "{";
    for (std::size_t k = 0; k < members.size(); ++k)
        text += (k ? "," : "") + gap + members[k];
    return text + "\n}\n";
}

// Random results; `like` gives its duplicate removal and details.
Model randomModel(std::mt19937& random, const Model* like = nullptr)
{
    Model m;
    m.dupes = like ? like->dupes : random() % 5 != 0;
    m.details = like ? like->details : m.dupes && random() % 2;
    m.types = random() % 2;
    m.crawlers = random() % 3 == 0;
    m.domain = hostile(random);
    m.since = random() % 3 ? "" : hostile(random);
    const char* const formats[] = {"auto", "access", "w3c", "json", "text"};
    m.logFormat = formats[random() % 5];
    const char* const exts[] = {"", "HTM", "PNG", "JPG", "PHP", "XYZ", "BOT"};
    const char* const kinds[] = {"", "feed-reader", "search-engine", "monitor", "no kind"};
    std::vector<std::string> referrers;
    for (int n = int(random() % 12); n > 0; --n) {
        Model::Row r;
        // A referrer again now and then: a merge adds such rows up.
        r.referrer = !referrers.empty() && random() % 5 == 0 ? referrers[random() % referrers.size()] : hostile(random);
        referrers.push_back(r.referrer);
        r.landing = hostile(random);
        r.ext = exts[random() % std::size(exts)];
        r.type = random() % 2 ? r.ext : hostile(random);
        r.clicks = m.dupes ? 1 + std::uint32_t(random() % (random() % 4 ? 30 : 5000000)) : 1;
        r.bot = random() % 3 == 0;
        if (r.bot && random() % 2) {
            r.sourceKind = "crawler";
            r.source = kinds[random() % std::size(kinds)];
        } else if (random() % 4 == 0) {
            r.sourceKind = "search";
            r.source = hostile(random);
        }
        if (random() % 5) {
            const int day = 1 + int(random() % 20);
            const char* const offsets[] = {"+00:00", "+05:30", "-08:00"};
            const char* const offset = offsets[random() % 3];
            auto time = [&](int d, int hour) {
                char text[40];
                std::snprintf(text, sizeof text, "2026-11-%02dT%02d:00:07%s", d, hour, offset);
                return std::string(text);
            };
            r.firstSeen = time(day, int(random() % 12));
            r.lastSeen = random() % 2 ? r.firstSeen : time(day + int(random() % 5), 12 + int(random() % 12));
        }
        if (m.details) {
            std::uint32_t left = r.clicks;
            while (left > 0) {
                const std::uint32_t part = left == 1 || random() % 3 == 0 ? left : 1 + std::uint32_t(random() % left);
                r.landings.push_back({hostile(random), part});
                left -= part;
            }
            left = r.clicks - std::uint32_t(random() % 2 ? 0 : random() % (r.clicks + 1));
            for (int d = 1; left > 0; ++d) {
                const std::uint32_t part = d >= 28 || random() % 2 ? left : 1 + std::uint32_t(random() % left);
                char date[24];
                std::snprintf(date, sizeof date, "2026-10-%02d", d);
                r.days.push_back({date, part});
                left -= part;
            }
        }
        m.links += r.clicks;
        m.rows.push_back(std::move(r));
    }
    m.hiddenCrawler = random() % 3;
    m.lines = m.links + m.hiddenCrawler + std::int64_t(random() % 100);
    m.filesDone = std::int64_t(random() % 4);
    for (int n = int(random() % 3); n > 0; --n)
        m.unreadable.emplace_back(hostile(random), hostile(random));
    return m;
}

// All that results hold, as text: equal texts are equal results.
std::string digest(SavedResults&& r)
{
    std::ostringstream out;
    const ScanSettings& s = r.settings;
    out << Utf8(s.strYourWebsite) << '|' << s.bRemoveDupes << s.bGetFileTypes << s.bHttps << s.bHideCrawlers
        << s.bHideSpam << int(s.logFormat) << Utf8(s.strDateSince) << '|' << Utf8(s.strDateUntil) << '|' << r.bySite
        << r.bySource << r.stopped << r.details << '|' << r.filesDone << ' ' << r.part.lines << ' ' << r.part.links
        << ' ' << r.part.hiddenCrawlerLines << ' ' << r.part.hiddenSpamLines << ' ' << r.part.outsideRangeLines << '\n';
    for (const auto& [path, why] : r.unreadable)
        out << "unreadable " << QByteArray(reinterpret_cast<const char*>(path.utf16()), path.size() * 2).toHex().data()
            << ' ' << QByteArray(reinterpret_cast<const char*>(why.utf16()), why.size() * 2).toHex().data() << '\n';
    const WorkingLists& e = r.part.entries();
    for (std::size_t i = 0; i < e.size(); ++i)
        out << QByteArray::fromStdString(std::string(e.List1[i])).toHex().data() << ' '
            << QByteArray::fromStdString(std::string(e.landing[i])).toHex().data() << ' '
            << (i < e.bot.size() ? int(e.bot[i]) : -1) << ' ' << (i < e.List2.size() ? int(e.List2[i]) : -1) << ' '
            << (i < e.counts.size() ? e.counts[i] : 0) << ' ' << (i < e.firstSeen.size() ? e.firstSeen[i].iso() : "")
            << ' ' << (i < e.lastSeen.size() ? e.lastSeen[i].iso() : "") << '\n';
    if (r.part.collectsDetails()) {
        EntryDetails details = r.part.takeDetails();
        details.index(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            const std::size_t one[] = {i};
            for (const LandingClicks& l : details.landingsOf(one))
                out << "landing " << i << ' ' << QByteArray::fromStdString(l.path).toHex().data() << ' ' << l.clicks
                    << '\n';
            for (const DayClicks& d : details.daysOf(one))
                out << "day " << i << ' ' << d.day << ' ' << d.clicks << '\n';
        }
    }
    return out.str();
}

// Reads the text with both readers: they take and refuse alike, and read alike.
void expectReadAlike(const std::string& text, const std::string& what, bool sameRefusal = true)
{
    const QByteArray json = QByteArray::fromStdString(text);
    SavedResults streamed, plain;
    QString streamedError, plainError;
    const bool streamedOk = ReadSavedResults(json, streamed, &streamedError);
    const bool plainOk = backtrail::testing::PlainReadSavedResults(json, plain, &plainError);
    ASSERT_EQ(streamedOk, plainOk) << what << "\nstreamed: " << Utf8(streamedError) << "\nplain: " << Utf8(plainError)
                                   << "\n"
                                   << text;
    if (streamedOk) {
        EXPECT_EQ(digest(std::move(streamed)), digest(std::move(plain))) << what << "\n" << text;
    } else if (sameRefusal && !plainError.startsWith(u"not JSON")) {
        EXPECT_EQ(Utf8(streamedError), Utf8(plainError)) << what << "\n" << text;
    } else {
        EXPECT_FALSE(streamedError.isEmpty());
    }
}

// The engine's own JSON of the results: read back by the plain reader and
// written again by the scanner's JSON writer.
std::string engineJson(const std::string& plainText)
{
    SavedResults read;
    QString error;
    if (!backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(plainText), read, &error))
        return {};
    backtrail::testing::FakeFrontEnd frontEnd;
    Scanner scanner(frontEnd, read.settings);
    scanner.setCollectDetails(read.details);
    scanner.ShowResults(std::move(read.part), read.filesDone, read.unreadable);
    ResultsToWrite scan = ResultsToWriteOf(scanner.state());
    scan.settings = read.settings;
    for (const auto& [path, why] : frontEnd.unreadable)
        scan.unreadable.push_back(UnreadableFile {path, why});
    std::ostringstream stream;
    Output out(stream, QString());
    WriteJson(out, scan, frontEnd.rows, false, read.details, {}, 1, RowSourcesOut());
    QString unused;
    out.finish(&unused);
    return stream.str();
}

// One fault that makes results impossible, put into a model's text.
std::string withFault(std::string text, int fault, std::mt19937& random)
{
    auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    switch (fault) {
    case 0:
        replace("\"lines_scanned\": ", "\"lines_scanned\": -");
        break;
    case 1:
        replace("\"files_done\": ", "\"files_done\": 0.5, \"x\": ");
        break;
    case 2:
        replace("\"hidden_spam_lines\": ", "\"hidden_spam_lines\": 900000000");
        break;
    case 3:
        replace("\"clicks\": ", random() % 2 ? "\"clicks\": \"0000000\", \"x\": " : "\"clicks\": 0, \"x\": ");
        break;
    case 4:
        replace("\"first_seen\": ", "\"first_seen\": \"2026-13-01T00:00:00+00:00\", \"x\": ");
        break;
    case 5:
        replace("\"last_seen\": ", "\"last_seen\": \"2000-01-01T00:00:00+00:00\", \"x\": ");
        break;
    case 6:
        replace("\"log_format\": ", "\"log_format\": \"squid\", \"x\": ");
        break;
    case 7:
        replace("\"rows\": [", "\"rows\": [[], ");
        break;
    case 8:
        replace("\"referrer\": ", "\"referrer\": 5, \"x\": ");
        break;
    case 9:
        replace("\"links_found\": ", "\"links_found\": 1");
        break;
    case 10:
        replace("{\"path\": ", "{\"path\": \"/x\", \"clicks\": 99999}, {\"path\": ");
        break;
    case 11:
        replace("{\"date\": ", "{\"date\": \"someday\", \"clicks\": 1}, {\"date\": ");
        break;
    case 12:
        replace("\"settings\": {", "\"settings\": {}, \"x\": {");
        break;
    case 13:
        replace("\"rows\": [", "\"rows\": {}, \"x\": [");
        break;
    case 14:
        text.insert(1, random() % 2 ? "\"version\": 3, " : "\"version\": \"2\", ");
        break;
    case 15:
        text.insert(1, "\"format\": \"another-program\", ");
        break;
    case 16:
        replace("\"clicks\": ", "\"clicks\": \"many\", \"x\": ");
        break;
    }
    return text;
}

} // namespace

// Results of every kind, written by the engine's JSON writer and by plain
// writers of both versions, read by the streaming reader as the tree reader
// before it read them; and results with one impossible thing in them refused
// by both with the same words.
TEST(SavedResults, StreamingReaderReadsWhatTheTreeReaderRead)
{
    std::mt19937 random(34);
    for (int round = 0; round < 400; ++round) {
        const Model model = randomModel(random);
        const std::string v1 = writePlain(model, 1, random);
        const std::string v2 = writePlain(model, 2, random);
        expectReadAlike(v1, "version 1, round " + std::to_string(round));
        expectReadAlike(v2, "version 2, round " + std::to_string(round));
        const std::string engine = engineJson(v1);
        ASSERT_FALSE(engine.empty()) << v1;
        expectReadAlike(engine, "engine, round " + std::to_string(round));
        for (int fault = 0; fault <= 16; ++fault)
            expectReadAlike(withFault(random() % 2 ? v1 : v2, fault, random),
                            "fault " + std::to_string(fault) + ", round " + std::to_string(round));
    }
}

// Results damaged at random bytes are refused by both readers, or taken by
// both as the same results: never taken apart otherwise.
TEST(SavedResults, DamagedResultsAreRefusedOrReadAlike)
{
    std::mt19937 random(35);
    const char bytes[] = "0123456789-\"{}[],: \\u";
    for (int round = 0; round < 600; ++round) {
        const Model model = randomModel(random);
        std::string text = writePlain(model, 1 + int(random() % 2), random);
        for (int k = 1 + int(random() % 2); k > 0 && !text.empty(); --k) {
            const std::size_t at = random() % text.size();
            if (random() % 6 == 0)
                text.resize(at);
            else
                text[at] = bytes[random() % (sizeof bytes - 1)];
        }
        expectReadAlike(text, "damage, round " + std::to_string(round), false);
    }
}

// Results read from a file stream block by block read as from memory, rows
// far apart included (a block's end falls inside values).
TEST(SavedResults, ReadFromAFileAsFromMemory)
{
    std::mt19937 random(36);
    Model model = randomModel(random);
    model.dupes = true;
    model.details = false;
    model.rows.clear();
    model.links = 0;
    for (int n = 0; n < 30000; ++n) {
        Model::Row r;
        r.referrer = "http://r" + std::to_string(n % 20000) + ".example/" + hostile(random);
        r.landing = hostile(random);
        r.ext = "HTM";
        r.clicks = 1 + std::uint32_t(random() % 9);
        model.links += r.clicks;
        model.rows.push_back(std::move(r));
    }
    model.lines = model.links + model.hiddenCrawler;
    const std::string text = writePlain(model, 2, random);
    ASSERT_GT(text.size(), std::size_t(3) << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.json"));
    backtrail::testing::WriteBytes(path, text);
    SavedResults merged, plain;
    QString error;
    ASSERT_TRUE(MergeSavedResults({path}, merged, &error)) << Utf8(error);
    ASSERT_TRUE(backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(text), plain, &error))
        << Utf8(error);
    EXPECT_EQ(digest(std::move(merged)), digest(std::move(plain)));
}

// Results of several files merged, some of them read side by side, are what
// the plain reader's results merged one after the other make; a file made
// with other settings is refused by its name.
TEST(SavedResults, MergedFilesAreThePlainResultsMergedInOrder)
{
    std::mt19937 random(37);
    QTemporaryDir dir;
    for (int round = 0; round < 40; ++round) {
        Model first = randomModel(random);
        first.domain = "own.example"; // one text however it is written
        QStringList paths;
        SavedResults expected;
        QString error;
        for (int k = 0, files = 1 + int(random() % 5); k < files; ++k) {
            const Model model = randomModel(random, &first);
            // The settings of the first, but other rows.
            Model same = first;
            same.rows = model.rows;
            same.links = model.links;
            same.lines = model.lines;
            same.hiddenCrawler = model.hiddenCrawler;
            same.unreadable = model.unreadable;
            const std::string text = writePlain(same, 1 + int(random() % 2), random);
            paths << dir.filePath(QStringLiteral("r%1-%2.json").arg(round).arg(k));
            backtrail::testing::WriteBytes(paths.back(), text);
            SavedResults one;
            ASSERT_TRUE(backtrail::testing::PlainReadSavedResults(QByteArray::fromStdString(text), one, &error))
                << Utf8(error) << text;
            if (k == 0) {
                expected = std::move(one);
                continue;
            }
            expected.filesDone += one.filesDone;
            expected.part.merge(std::move(one.part));
            expected.unreadable += one.unreadable;
        }
        SavedResults merged;
        ASSERT_TRUE(MergeSavedResults(paths, merged, &error)) << Utf8(error);
        EXPECT_EQ(digest(std::move(merged)), digest(std::move(expected))) << "round " << round;
        // One file of other settings among them.
        Model other = first;
        other.domain = "other.example";
        const QString otherPath = dir.filePath(QStringLiteral("other%1.json").arg(round));
        backtrail::testing::WriteBytes(otherPath, writePlain(other, 2, random));
        paths.insert(int(random() % std::uint32_t(paths.size())) + 1, otherPath);
        EXPECT_FALSE(MergeSavedResults(paths, merged, &error));
        EXPECT_TRUE(error.startsWith(otherPath + QStringLiteral(" was made with other settings"))) << Utf8(error);
    }
}
