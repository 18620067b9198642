// The engine's CSV against the window's CSV export as it was written before
// the engine had a CSV format (kept here as the plain reference), on random
// rows with hostile cells: the two must give the same bytes.
#include "engine/fields/LineTime.h"
#include "engine/results/RowOrder.h"
#include "engine/results/RowSources.h"
#include "engine/results/formats/Formats.h"
#include "engine/results/formats/ResultFormats.h"
#include "engine/results/formats/RowBatches.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace backtrail::engine;

namespace {

// ---- the reference: the window's export of the rows in view ----------------

bool plainIsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string plainCsvField(std::string_view text)
{
    std::string valid;
    if (!plainIsAscii(text)) {
        valid = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString();
        text = valid;
    }
    std::string body;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        body += '\'';
    body += text;
    const bool quoted = body.find_first_of(",\"\r\n") != std::string::npos
        || (!body.empty() && (body.front() == ' ' || body.back() == ' '));
    if (!quoted)
        return body;
    std::string field = "\"";
    for (const char c : body) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

std::string plainCsvRecord(std::span<const std::string> fields)
{
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i)
        record += (i ? "," : "") + plainCsvField(fields[i]);
    return record + "\r\n";
}

std::string plainSourceCell(const Source& source)
{
    const char* kind = source.kind == SourceKind::Search ? "Search"
        : source.kind == SourceKind::Social              ? "Social"
        : source.kind == SourceKind::Ai                  ? "AI assistant"
        : source.kind == SourceKind::Crawler             ? "Crawler"
        : source.kind == SourceKind::Spam                ? "Spam"
                                                         : "Website";
    return source.name.empty() ? std::string(kind) : source.name + " (" + kind + ")";
}

// The captions of the window's columns, then each row in view: its cells as
// the table holds them, its times as the table shows them, its source cell.
std::string plainCsv(const ResultTable& rows, const std::vector<Source>& sources, const RowOrder& order)
{
    const std::array<std::string, 7> captions {"Type",       "Clicks",    "Referrer", "Landing Page",
                                               "First Seen", "Last Seen", "Source"};
    std::string csv = plainCsvRecord(captions);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::size_t i = RowAt(order, k);
        const ResultRow row = rows.row(i);
        const std::array<std::string, 7> fields {
            std::string(row.type), std::string(row.clicks), std::string(row.referrer),  std::string(row.landing),
            row.firstSeen.iso(),   row.lastSeen.iso(),      plainSourceCell(sources[i])};
        csv += plainCsvRecord(fields);
    }
    return csv;
}

// ---- random rows --------------------------------------------------------------

// A cell of pieces a log line's sender could write: separators, quotes,
// line breaks, blanks at either end, a formula's first character, UTF-8 and
// bytes that are no UTF-8 (lone, truncated, overlong, surrogates).
std::string randomCell(std::mt19937& random)
{
    static const char* const pieces[] = {"a",
                                         "Z",
                                         "/",
                                         ",",
                                         "\"",
                                         "\r",
                                         "\n",
                                         " ",
                                         "=",
                                         "+",
                                         "-",
                                         "@",
                                         "\t",
                                         "'",
                                         "\xc3\xa9",
                                         "\xe2\x82",
                                         "\xff",
                                         "\xc0\xaf",
                                         "\xed\xa0\x80",
                                         "\xf0\x9f\x98\x80",
                                         "\xf0\x9f\x98",
                                         "\xf4\x90\x80\x80",
                                         "\xe0\x80\x80",
                                         "\xc3",
                                         "http://x.example/?q=1",
                                         "%20",
                                         "\x01",
                                         "\x7f"};
    std::string cell;
    const std::size_t count = random() % 9;
    for (std::size_t i = 0; i < count; ++i)
        cell += pieces[random() % std::size(pieces)];
    return cell;
}

LineTime randomTime(std::mt19937& random)
{
    LineTime time;
    if (random() % 4 == 0)
        return time;
    time.valid = true;
    time.year = std::int16_t(1990 + random() % 60);
    time.month = std::uint8_t(1 + random() % 12);
    time.day = std::uint8_t(1 + random() % 28);
    time.hour = std::uint8_t(random() % 24);
    time.minute = std::uint8_t(random() % 60);
    time.second = std::uint8_t(random() % 60);
    time.offsetMinutes = std::int16_t(int(random() % 1440) - 720);
    return time;
}

std::string writeCsv(const ResultTable& rows, const RowSourcesOut& sources, const RowOrder& order)
{
    std::ostringstream stream;
    Output output(stream, QString());
    WriteCsv(output, rows, sources, order);
    QString error;
    EXPECT_TRUE(output.finish(&error));
    return stream.str();
}

} // namespace

TEST(CsvFormat, RandomRowsGiveTheWindowsCsvBytes)
{
    std::mt19937 random(34);
    static const char* const types[] = {"", "HTM", "JPG", "BOT", "SPM", "=1"};
    for (int round = 0; round < 400; ++round) {
        ResultTable rows;
        RowSourcesOut sources;
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string clicks
                = random() % 5 == 0 ? std::string() : (std::string(6, '0') + char('0' + random() % 10));
            rows.append(types[random() % std::size(types)], clicks, randomCell(random), randomCell(random), kPersonMark,
                        randomTime(random), randomTime(random));
            sources.rows.push_back(
                {SourceKind(random() % 6), random() % 3 ? randomCell(random) : std::string(), randomCell(random)});
        }
        // As they stand, or sorted some other way.
        RowOrder order;
        if (count > 0 && random() % 2) {
            order.resize(count);
            std::iota(order.begin(), order.end(), std::size_t(0));
            std::shuffle(order.begin(), order.end(), random);
        }
        ASSERT_EQ(writeCsv(rows, sources, order), plainCsv(rows, sources.rows, order)) << "round " << round;
    }
}

// A large answer is formatted on two threads, each finding its rows' sources
// with a finder of its own: the bytes are those of the plain reference, and
// the TSV's those of one thread.
TEST(CsvFormat, LargeAnswersOnTwoThreadsGiveTheSameBytes)
{
    std::mt19937 random(35);
    static const char* const hosts[] = {"http://www.google.com/search?q=a+b", "https://t.co/x", "http://a.example/",
                                        "http://chatgpt.com/", "android-app://com.google.android.gm/"};
    ResultTable rows;
    for (std::size_t i = 0; i < 3 * kRowsPerBatch + 17; ++i)
        rows.append("HTM", std::string(6, '0') + char('1' + random() % 9),
                    hosts[random() % std::size(hosts)] + randomCell(random), randomCell(random), kPersonMark,
                    randomTime(random), randomTime(random));
    const SourceLists lists = SourceLists::Shipped();
    RowSourcesOut sources;
    sources.lists = &lists;
    RowOrder order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), random);
    std::ostringstream csv;
    Output csvOutput(csv, QString());
    WriteCsv(csvOutput, rows, sources, order, 2);
    QString error;
    ASSERT_TRUE(csvOutput.finish(&error));
    EXPECT_EQ(csv.str(), plainCsv(rows, RowSources(rows, lists), order));
    std::string tsv[2];
    for (int threads : {1, 2}) {
        std::ostringstream stream;
        Output output(stream, QString());
        WriteTsv(output, rows, sources, order, threads);
        ASSERT_TRUE(output.finish(&error));
        tsv[threads - 1] = stream.str();
    }
    EXPECT_EQ(tsv[0], tsv[1]);
}

// The scanner's --format csv is the same writer: the table of formats names it once.
TEST(CsvFormat, TheTableOfFormatsHoldsEachFormatOnceWithItsWriter)
{
    std::vector<std::string_view> names;
    for (const ResultFormat& format : ResultFormats()) {
        EXPECT_TRUE(format.write) << format.name;
        EXPECT_EQ(FindResultFormat(format.name), &format);
        names.push_back(format.name);
    }
    EXPECT_EQ(names, (std::vector<std::string_view> {"table", "tsv", "json", "html", "report", "csv"}));
    EXPECT_EQ(FindResultFormat("xml"), nullptr);
    EXPECT_EQ(ResultFormatNames(), "table, tsv, json, html, report or csv");
    // The results that are read back name their reader beside their writer.
    EXPECT_TRUE(FindResultFormat("json")->read);
    EXPECT_FALSE(FindResultFormat("csv")->read);
    EXPECT_TRUE(FindResultFormat("report")->detailed);
}
