#include "ScanRequest.h"

#include "ScanOptions.h"

#include "engine/base/BuildInfo.h"
#include "engine/results/formats/ResultFormats.h"
#include "engine/results/formats/TextOutput.h"

#include <QCommandLineParser>

#include <ostream>

namespace backtrail::cli {

using namespace backtrail::engine;

int ReadScanRequest(const QStringList& arguments, const SettingsStore& store, const CommandStreams& streams,
                    ScanRequest& request)
{
    QCommandLineParser parser;
    AddScanOptions(parser);
    auto usageError = [&](const QString& message) {
        streams.err << "backtrail-scan: " << Utf8(message) << "\nTry 'backtrail-scan --help'.\n";
        return int(ExitStatus::Usage);
    };
    if (!parser.parse(QStringList {QStringLiteral("backtrail-scan")} + arguments))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        streams.out << Utf8(parser.helpText());
        return int(ExitStatus::Ok);
    }
    if (parser.isSet(QStringLiteral("list-formats"))) {
        for (const ResultFormat& format : ResultFormats())
            streams.out << format.name << '\n';
        return int(ExitStatus::Ok);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        streams.out << "backtrail-scan " << build::kVersion << '\n';
        return int(ExitStatus::Ok);
    }

    ScanRequest r;
    r.settings = ReadScanSettings(store);
    if (const QString wrong = ApplyScanOptions(parser, r.settings); !wrong.isEmpty())
        return usageError(wrong);
    const QString formatName = parser.value(QStringLiteral("format"));
    r.format = FindResultFormat(Utf8(formatName));
    if (!r.format)
        return usageError(QStringLiteral("unknown format '%1' (use %2)")
                              .arg(formatName, QString::fromStdString(ResultFormatNames())));
    if (parser.isSet(QStringLiteral("sort")) && !RowSortFromName(Utf8(parser.value(QStringLiteral("sort"))), r.sort))
        return usageError(QStringLiteral("--sort takes clicks, referrer or first-seen, not '%1'")
                              .arg(parser.value(QStringLiteral("sort"))));
    if (parser.isSet(QStringLiteral("threads"))) {
        bool number = false;
        r.threads = parser.value(QStringLiteral("threads")).toInt(&number);
        if (!number || r.threads < 1 || r.threads > 1024)
            return usageError(QStringLiteral("--threads takes a number from 1 to 1024, not '%1'")
                                  .arg(parser.value(QStringLiteral("threads"))));
    }
    if (parser.isSet(QStringLiteral("by-site")) && parser.isSet(QStringLiteral("by-source")))
        return usageError(QStringLiteral("--by-site and --by-source exclude each other"));
    r.paths = parser.positionalArguments();
    if (r.paths.isEmpty())
        return usageError(QStringLiteral("no log file given"));

    r.merging = parser.isSet(QStringLiteral("merge"));
    if (r.merging) {
        for (const QString& name :
             {QStringLiteral("domain"), QStringLiteral("dupes"), QStringLiteral("no-dupes"), QStringLiteral("types"),
              QStringLiteral("no-types"), QStringLiteral("https"), QStringLiteral("no-https"), QStringLiteral("bots"),
              QStringLiteral("no-bots"), QStringLiteral("spam"), QStringLiteral("no-spam"), QStringLiteral("since"),
              QStringLiteral("until"), QStringLiteral("threads")}) {
            if (parser.isSet(name))
                return usageError(
                    QStringLiteral("--%1 does not go with --merge: the results carry their settings").arg(name));
        }
    }
    r.crawlerList = parser.value(QStringLiteral("crawler-list"));
    r.spamList = parser.value(QStringLiteral("spam-list"));
    r.sourceLists = parser.value(QStringLiteral("source-lists"));
    r.quiet = parser.isSet(QStringLiteral("quiet"));
    // A report always shows each row's landing pages and days (and merged
    // results written with their details carry them into the merge).
    r.detailsOption = parser.isSet(QStringLiteral("details"));
    r.serveAddress = parser.value(QStringLiteral("serve")); // the report served live: it implies --follow
    r.details = r.detailsOption || r.format->detailed || !r.serveAddress.isEmpty();
    r.bySite = parser.isSet(QStringLiteral("by-site"));
    r.bySource = parser.isSet(QStringLiteral("by-source"));

    // With --state: the results so far, and of each file only what lies beyond
    // what was read. --follow reads on as the files grow, with a state of its
    // own when none is given.
    r.statePath = parser.value(QStringLiteral("state"));
    r.outputPath = parser.value(QStringLiteral("output"));
    r.follow = parser.isSet(QStringLiteral("follow")) || !r.serveAddress.isEmpty();
    if (r.follow) {
        bool number = false;
        if (parser.isSet(QStringLiteral("interval")))
            r.interval = parser.value(QStringLiteral("interval")).toDouble(&number);
        if (parser.isSet(QStringLiteral("interval")) && (!number || !(r.interval >= 0.01 && r.interval <= 86400)))
            return usageError(QStringLiteral("--interval takes seconds from 0.01 to 86400, not '%1'")
                                  .arg(parser.value(QStringLiteral("interval"))));
        if (r.merging)
            return usageError(QStringLiteral("--follow does not go with --merge"));
        if (r.outputPath.isEmpty() && r.serveAddress.isEmpty())
            return usageError(QStringLiteral("--follow needs --output FILE, which it replaces as the logs grow"));
    }
    if (r.merging && !r.statePath.isEmpty())
        return usageError(QStringLiteral("--state does not go with --merge"));
    request = std::move(r);
    return -1;
}

} // namespace backtrail::cli
