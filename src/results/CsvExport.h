#pragma once

#include "engine/results/formats/Formats.h"

#include <QString>

#include <string>

namespace backtrail::results {

class ResultsModel;

/// One CSV field and one record, as the engine's CSV format writes them.
using engine::CsvField;
using engine::CsvRecord;

/// The rows of the results table as it shows them (view order, grouped or
/// not, the rows in view only), as the engine's CSV format writes rows: a
/// header record with the column captions (Type, Clicks, Referrer, Landing
/// Page, First Seen, Last Seen, Source), then one record per row, in UTF-8
/// without a byte order mark. A time is "2026-12-08T17:13:23+02:00", empty
/// when the row has none.
std::string ResultsCsv(const ResultsModel& model);

/// What a CSV export did: the path it wrote, or why it could not.
struct CsvOutcome
{
    bool saved = false;
    QString error;
};

/// Writes ResultsCsv(model) to `path` atomically: a failed write leaves any
/// earlier file as it was.
CsvOutcome ExportResultsCsv(const ResultsModel& model, const QString& path);

} // namespace backtrail::results
