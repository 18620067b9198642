#include "SavedResults.h"

#include "SavedResultsReader.h"
#include "engine/base/OrderedExecutor.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <thread>

namespace backtrail::engine {

namespace {

// Reads one file's results; the rows go into `read.part`.
bool readResults(QIODevice& device, SavedResults& read, QString* error, std::map<std::string, std::string>* more)
{
    ResultsReader reader(
        [](SavedResults& header, QString*) {
            header.part = ScanPart(header.settings.bRemoveDupes, header.details);
            return &header.part;
        },
        more);
    SavedResults into;
    if (!reader.read(device, into, error))
        return false;
    read = std::move(into);
    return true;
}

} // namespace

QByteArray ResultsTextBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plain = 0; // start of the run not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (unit < 0xDC80 || unit > 0xDCFF)
            continue;
        bytes += QStringView(text).mid(plain, i - plain).toUtf8();
        bytes += char(unit - 0xDC00);
        plain = i + 1;
    }
    if (plain == 0)
        return text.toUtf8();
    bytes += QStringView(text).mid(plain).toUtf8();
    return bytes;
}

bool ReadSavedResults(const QByteArray& json, SavedResults& results, QString* error)
{
    QBuffer buffer;
    buffer.setData(json);
    buffer.open(QIODevice::ReadOnly);
    return readResults(buffer, results, error, nullptr);
}

bool ReadSavedResults(QIODevice& device, SavedResults& results, QString* error,
                      std::map<std::string, std::string>* more)
{
    return readResults(device, results, error, more);
}

QString SettingsDifference(const SavedResults& first, const SavedResults& next)
{
    const ScanSettings& a = first.settings;
    const ScanSettings& b = next.settings;
    if (a.strYourWebsite != b.strYourWebsite)
        return QStringLiteral("own domain '%1', not '%2'").arg(b.strYourWebsite, a.strYourWebsite);
    if (a.bRemoveDupes != b.bRemoveDupes)
        return QStringLiteral("duplicate removal %1").arg(b.bRemoveDupes ? "on" : "off");
    if (a.bGetFileTypes != b.bGetFileTypes)
        return QStringLiteral("type codes %1").arg(b.bGetFileTypes ? "on" : "off");
    if (a.bHttps != b.bHttps)
        return QStringLiteral("https referrers %1").arg(b.bHttps ? "on" : "off");
    if (a.bHideCrawlers != b.bHideCrawlers)
        return QStringLiteral("crawlers %1").arg(b.bHideCrawlers ? "hidden" : "shown");
    if (a.bHideSpam != b.bHideSpam)
        return QStringLiteral("referrer spam %1").arg(b.bHideSpam ? "hidden" : "shown");
    if (a.logFormat != b.logFormat)
        return QStringLiteral("log format %1")
            .arg(QLatin1String(LogFormatName(b.logFormat).data(), qsizetype(LogFormatName(b.logFormat).size())));
    if (a.strDateSince != b.strDateSince || a.strDateUntil != b.strDateUntil)
        return QStringLiteral("dates from '%1' to '%2'").arg(b.strDateSince, b.strDateUntil);
    if (first.details != next.details)
        return QStringLiteral("details %1").arg(next.details ? "written" : "not written");
    if (first.bySite != next.bySite)
        return QStringLiteral("rows %1").arg(next.bySite ? "grouped by site" : "not grouped by site");
    return {};
}

bool MergeSavedResults(const QStringList& paths, SavedResults& merged, QString* error)
{
    // Why the results of file i do not merge into `total`; empty when they do.
    SavedResults total;
    auto refusal = [&](int i, const SavedResults& next) {
        const QString& path = paths[i];
        if (next.bySite)
            return QStringLiteral("%1: its rows are grouped by site; merge results written without --by-site "
                                  "(and group the merge)")
                .arg(path);
        if (next.bySource)
            return QStringLiteral("%1: its rows are grouped by source; merge results written without "
                                  "--by-source (and group the merge)")
                .arg(path);
        if (next.stopped)
            return QStringLiteral("%1: the scan was stopped before its end").arg(path);
        if (i == 0)
            return QString();
        if (const QString differs = SettingsDifference(total, next); !differs.isEmpty())
            return QStringLiteral("%1 was made with other settings than %2 (%3); results merge only when "
                                  "their settings are the same")
                .arg(path, paths[0], differs);
        return QString();
    };
    // Reads file i; its rows go into `into` when given (once its settings
    // are found to merge), else into the part of its own results.
    auto readFile = [&](int i, SavedResults& next, ScanPart* into, QString* why) {
        QFile file(paths[i]);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("%1: %2").arg(paths[i], file.errorString());
            return false;
        }
        bool refused = false;
        ResultsReader reader(
            [&](SavedResults& header, QString* wrong) -> ScanPart* {
                if (!into) {
                    header.part = ScanPart(header.settings.bRemoveDupes, header.details);
                    return &header.part;
                }
                if (const QString reason = refusal(i, header); !reason.isEmpty()) {
                    *wrong = reason;
                    refused = true;
                    return nullptr;
                }
                if (i == 0)
                    *into = ScanPart(header.settings.bRemoveDupes, header.details);
                return into;
            },
            nullptr);
        QString problem;
        if (!reader.read(file, next, &problem)) {
            *why = refused ? problem : QStringLiteral("%1: %2").arg(paths[i], problem);
            return false;
        }
        return true;
    };
    // The files are read a few at a time, one on each core: the first of
    // them straight into the answer, row by row, the others each into a part
    // of its own that is merged into the answer in order after it.
    const int cores = int(std::max(1U, std::thread::hardware_concurrency()));
    for (int first = 0; first < paths.size();) {
        const int count = std::min<int>(std::min(cores, 4), int(paths.size()) - first);
        std::vector<SavedResults> others(std::size_t(count - 1));
        std::vector<QString> otherErrors(others.size());
        std::vector<char> othersRead(others.size(), 0);
        SavedResults next;
        QString why;
        bool read = false;
        RunAll(count, std::size_t(count), [&](std::size_t k) {
            if (k == 0)
                read = readFile(first, next, &total.part, &why);
            else
                othersRead[k - 1] = readFile(first + int(k), others[k - 1], nullptr, &otherErrors[k - 1]);
        });
        if (!read) {
            *error = why;
            return false;
        }
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            SavedResults& one = k == 0 ? next : others[std::size_t(k - 1)];
            if (k > 0 && !othersRead[std::size_t(k - 1)]) {
                *error = otherErrors[std::size_t(k - 1)];
                return false;
            }
            // A flag met after the rows, or a file read apart.
            if (const QString wrong = refusal(i, one); !wrong.isEmpty()) {
                *error = wrong;
                return false;
            }
            if (i == 0) {
                one.part = std::move(total.part);
                total = std::move(one);
                continue;
            }
            if (k > 0)
                total.part.merge(std::move(one.part));
            total.filesDone
                = std::int32_t(std::min<std::int64_t>(std::int64_t(total.filesDone) + one.filesDone, INT32_MAX));
            total.unreadable += one.unreadable;
        }
        first += count;
    }
    merged = std::move(total);
    return true;
}

} // namespace backtrail::engine
