#include "Formats.h"

#include "TextOutput.h"

#include <QString>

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
    // them: Qt's decoder's replacement characters, so that the file is UTF-8
    // throughout and says what the table says.
    std::string valid;
    if (!isAscii(text)) {
        valid = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString();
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

void WriteCsv(Output& output, const ResultTable& rows, const RowSourcesOut& sources, const RowOrder& order)
{
    std::optional<RowSourceFinder> find;
    std::string text;
    constexpr std::array<std::string_view, 7> kCaptions {"Type",       "Clicks",    "Referrer", "Landing Page",
                                                         "First Seen", "Last Seen", "Source"};
    AppendCsvRecord(text, kCaptions);
    std::string first;
    std::string last;
    std::string source;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::size_t i = RowAt(order, k);
        const ResultRow row = rows.row(i);
        first.clear();
        last.clear();
        row.firstSeen.appendIso(first);
        row.lastSeen.appendIso(last);
        const std::optional<Source> found = sources.of(i, row, find);
        source = found ? SourceCaption(*found) : std::string();
        const std::array<std::string_view, 7> fields {row.type, row.clicks, row.referrer, row.landing,
                                                      first,    last,       source};
        AppendCsvRecord(text, fields);
        output.writeSome(text);
    }
    output.write(text);
}

} // namespace backtrail::engine
