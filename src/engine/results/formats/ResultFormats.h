#pragma once

#include "Formats.h"
#include "Output.h"

#include "engine/results/SavedResults.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace backtrail::engine {

/// Everything a format may write of a finished scan; each format takes what it shows.
struct FormatInput
{
    const ResultsToWrite& scan; ///< the settings, counters, entries and details
    const ResultTable& rows; ///< the rows as written (grouped when `grouped`)
    const RowSourcesOut& sources;
    const RowOrder& order; ///< the order the rows are written in (empty: as they stand)
    const std::vector<std::vector<std::size_t>>& siteMembers; ///< grouped: each row's scan rows
    bool grouped = false; ///< rows grouped by site or by source
    bool details = false; ///< each row's landing pages and days are wanted
    int threads = 1; ///< threads that may format rows
    std::size_t width = 0; ///< a terminal's width for the table; 0: none
};

/// A format's writer: the whole output, start to end.
using FormatWriter = void (*)(Output& output, const FormatInput& input);
/// A format's reader, for a format that can be read back: results as
/// SavedResults, or false with the reason.
using FormatReader = bool (*)(const QByteArray& bytes, SavedResults& results, QString* error);

/// One format results can be written in.
struct ResultFormat
{
    std::string_view name; ///< as --format takes it
    std::string_view help; ///< what it is, for the help texts
    FormatWriter write = nullptr;
    FormatReader read = nullptr; ///< null: the format is written only
    bool detailed = false; ///< the format always shows each row's details
    std::string_view suffix = {}; ///< a file's usual suffix, without the dot
    std::string_view fileKind = {}; ///< what a file dialog calls such files ("CSV files")
};

/// Every format, once each, the default (the table) first.
std::span<const ResultFormat> ResultFormats();

/// The format of that name; null for none.
const ResultFormat* FindResultFormat(std::string_view name);

/// The formats' names as a list for people: "table, tsv, json, html, report or csv".
std::string ResultFormatNames();

/// The help of --format: each format's name with what it is.
std::string ResultFormatHelp();

/// A file dialog's filter for a format's files: "CSV files (*.csv);;All files (*)".
QString ResultFormatFilter(const ResultFormat& format);

} // namespace backtrail::engine
