#include "CsvExport.h"

#include "ResultsModel.h"

#include "engine/results/Export.h"
#include "engine/results/formats/Output.h"

#include <sstream>

namespace backtrail::results {

std::string ResultsCsv(const ResultsModel& model)
{
    // The rows in view, in view order, with the sources the table shows.
    engine::ResultTable inView;
    engine::RowSourcesOut sources;
    for (int r = 0; r < model.rowCount(); ++r) {
        inView.append(model.cellBytes(r, ResultsModel::TypeColumn), model.cellBytes(r, ResultsModel::ClicksColumn),
                      model.cellBytes(r, ResultsModel::ReferrerColumn), model.cellBytes(r, ResultsModel::LandingColumn),
                      engine::kPersonMark, model.cellTime(r, ResultsModel::FirstSeenColumn),
                      model.cellTime(r, ResultsModel::LastSeenColumn));
        sources.rows.push_back(model.sourceOf(r));
    }
    std::ostringstream csv;
    engine::Output output(csv, QString());
    engine::WriteCsv(output, inView, sources);
    return std::move(csv).str();
}

CsvOutcome ExportResultsCsv(const ResultsModel& model, const QString& path)
{
    CsvOutcome outcome;
    outcome.saved = engine::WriteFileAtomically(path, ResultsCsv(model), &outcome.error);
    return outcome;
}

} // namespace backtrail::results
