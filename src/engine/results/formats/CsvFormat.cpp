#include "Formats.h"

#include "RowBatches.h"
#include "TextOutput.h"

#include <algorithm>
#include <array>

namespace backtrail::engine {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool looksLikeFormula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

} // namespace

void AppendCsvField(std::string& out, std::string_view text)
{
    // Log bytes that are not UTF-8 are written as the window's table shows
    // them, each a replacement character, so that the file is UTF-8 throughout.
    std::string valid;
    if (!isAscii(text)) {
        AppendValidUtf8(valid, text);
        text = valid;
    }
    const bool formula = looksLikeFormula(text);
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos
        || (!formula && !text.empty() && text.front() == ' ') || (!text.empty() && text.back() == ' ');
    if (quoted)
        out += '"';
    if (formula)
        out += '\'';
    if (!quoted) {
        out += text;
        return;
    }
    for (std::size_t at = 0;;) {
        const std::size_t quote = text.find('"', at);
        if (quote == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, quote + 1 - at));
        out += '"';
        at = quote + 1;
    }
    out += '"';
}

std::string CsvField(std::string_view text)
{
    std::string field;
    AppendCsvField(field, text);
    return field;
}

void AppendCsvRecord(std::string& out, std::span<const std::string_view> fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendCsvField(out, fields[i]);
    }
    out += "\r\n";
}

std::string CsvRecord(std::span<const std::string_view> fields)
{
    std::string record;
    AppendCsvRecord(record, fields);
    return record;
}

std::string SourceCaption(const Source& source)
{
    const char* kind = source.kind == SourceKind::Search ? "Search"
        : source.kind == SourceKind::Social              ? "Social"
        : source.kind == SourceKind::Ai                  ? "AI assistant"
        : source.kind == SourceKind::Crawler             ? "Crawler"
        : source.kind == SourceKind::Spam                ? "Spam"
                                                         : "Website";
    return source.name.empty() ? std::string(kind) : source.name + " (" + kind + ")";
}

void WriteCsv(Output& output, const ResultTable& rows, const RowSourcesOut& sources, const RowOrder& order, int threads)
{
    std::string text;
    constexpr std::array<std::string_view, 7> kCaptions {"Type",       "Clicks",    "Referrer", "Landing Page",
                                                         "First Seen", "Last Seen", "Source"};
    AppendCsvRecord(text, kCaptions);
    // What each thread that formats rows keeps of its own.
    struct Worker
    {
        std::optional<RowSourceFinder> find;
        std::string first;
        std::string last;
        std::string source;
    };
    std::array<Worker, 2> workers;
    WriteRowsInOrder(output, text, rows.size(), threads, [&](std::string& out, std::size_t k, int which) {
        Worker& worker = workers[std::size_t(which)];
        const std::size_t i = RowAt(order, k);
        const ResultRow row = rows.row(i);
        worker.first.clear();
        worker.last.clear();
        row.firstSeen.appendIso(worker.first);
        row.lastSeen.appendIso(worker.last);
        const std::optional<Source> found = sources.of(i, row, worker.find);
        worker.source = found ? SourceCaption(*found) : std::string();
        const std::array<std::string_view, 7> fields {row.type,     row.clicks,  row.referrer, row.landing,
                                                      worker.first, worker.last, worker.source};
        AppendCsvRecord(out, fields);
    });
    output.write(text);
}

} // namespace backtrail::engine
