#include "Formats.h"

#include "RowBatches.h"
#include "TextOutput.h"

#include <array>

namespace backtrail::engine {

std::string SourceCell(const Source& source)
{
    std::string cell(SourceKindName(source.kind));
    cell += ':';
    cell += source.name;
    return cell;
}

void WriteTsv(Output& output, const ResultTable& rows, const RowSourcesOut& sources, const RowOrder& order, int threads)
{
    std::string text = "type\tclicks\treferrer\tlanding\tfirst_seen\tlast_seen\tsource\n";
    std::array<std::optional<RowSourceFinder>, 2> finders; // each thread's own
    WriteRowsInOrder(output, text, rows.size(), threads, [&](std::string& out, std::size_t k, int worker) {
        const std::size_t i = RowAt(order, k);
        const ResultRow row = rows.row(i);
        for (const std::string_view cell : {row.type, row.clicks, row.referrer, row.landing}) {
            AppendPlainCell(out, cell);
            out += '\t';
        }
        row.firstSeen.appendIso(out);
        out += '\t';
        row.lastSeen.appendIso(out);
        out += '\t';
        if (const std::optional<Source> source = sources.of(i, row, finders[std::size_t(worker)]))
            AppendPlainCell(out, SourceCell(*source));
        out += '\n';
    });
    output.write(text);
}

} // namespace backtrail::engine
