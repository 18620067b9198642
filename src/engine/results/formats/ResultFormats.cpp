#include "ResultFormats.h"

#include <array>

namespace backtrail::engine {

namespace {

// The table of formats. A new format is a file of its own with its writer
// (declared in Formats.h) and one line here; the scanner's --format and its
// help, the window's exports and backtrail-cluster take their lists from it.
const std::array kFormats {
    ResultFormat {"table", "the default; aligned columns for a person to read",
                  [](Output& out, const FormatInput& in) { WriteTable(out, in.rows, in.sources, in.width, in.order); },
                  nullptr, false, "txt", "Text files"},
    ResultFormat {"tsv", "tab-separated values with a header line",
                  [](Output& out, const FormatInput& in) { WriteTsv(out, in.rows, in.sources, in.order, in.threads); },
                  nullptr, false, "tsv", "TSV files"},
    ResultFormat {"json",
                  "results format \"backtrail-results\" version 2: the settings, the counters and the status, the "
                  "rows and the files that could not be read, every count a JSON number; --merge reads these and the "
                  "version 1 files of earlier versions, which name no format and version",
                  [](Output& out, const FormatInput& in) {
                      WriteJson(out, in.scan, in.rows, in.grouped, in.details, in.siteMembers, in.threads, in.sources,
                                {}, in.order);
                  },
                  [](const QByteArray& bytes, SavedResults& results, QString* error) {
                      return ReadSavedResults(bytes, results, error);
                  },
                  false, "json", "Scan results"},
    ResultFormat {"html", "exactly the window's referers.html export: a small page of links",
                  [](Output& out, const FormatInput& in) {
                      static const WorkingLists none;
                      WriteHtml(out, in.scan.lists ? *in.scan.lists : none);
                  },
                  nullptr, false, "html", "Web pages"},
    ResultFormat {
        "report", "one web page to share, with a chart, search and each row's details",
        [](Output& out, const FormatInput& in) { WriteReport(out, in.scan, in.rows, in.grouped, in.siteMembers); },
        nullptr, true, "html", "Web pages"},
    ResultFormat {"csv", "exactly the window's CSV export: the table's columns for a spreadsheet",
                  [](Output& out, const FormatInput& in) { WriteCsv(out, in.rows, in.sources, in.order, in.threads); },
                  nullptr, false, "csv", "CSV files"},
};

} // namespace

std::span<const ResultFormat> ResultFormats()
{
    return kFormats;
}

const ResultFormat* FindResultFormat(std::string_view name)
{
    for (const ResultFormat& format : kFormats) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

std::string ResultFormatNames()
{
    std::string names;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0)
            names += i + 1 == kFormats.size() ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

std::string ResultFormatHelp()
{
    std::string help = "Output format: ";
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0)
            help += i + 1 == kFormats.size() ? ", or " : ", ";
        help += kFormats[i].name;
        help += " (";
        help += kFormats[i].help;
        help += ')';
    }
    help += '.';
    return help;
}

QString ResultFormatFilter(const ResultFormat& format)
{
    return QStringLiteral("%1 (*.%2);;All files (*)")
        .arg(QLatin1String(format.fileKind.data(), qsizetype(format.fileKind.size())),
             QLatin1String(format.suffix.data(), qsizetype(format.suffix.size())));
}

} // namespace backtrail::engine
