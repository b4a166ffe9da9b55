/*
 * Keeps the report of the last run as an owner-only JSON file in the program folder and reads it
 * back for display. RememberLastRun adds the unattended flag and the report's text lines to the
 * report's own JSON. ReadLastRun parses that file into a LastRun whose rows have the same eight
 * columns as the live report tab. RunHeadline formats a finish time, status and duration in a
 * locale.
 */
#include "app/LastRun.h"

#include "core/AppContext.h"
#include "core/LogSink.h"
#include "core/PrivateFile.h"
#include "transfer/RunSummary.h"
#include "transfer/trust/RunReport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kFile = QStringLiteral("LetzterLauf.json");
const QString kLines = QStringLiteral("text_lines");
const QString kUnattended = QStringLiteral("unattended");

} // namespace

QString LastRunPath(const AppContext& ctx) {
    return QDir(ctx.folders.ProgramDir).absoluteFilePath(kFile);
}

bool RememberLastRun(AppContext& ctx, const RunReport& report) {
    QJsonObject json = report.toJson();
    // A dry run counts as success without touching the file, so the previous run stays on record.
    if (json.value(QStringLiteral("dry_run")).toBool())
        return true;
    json.insert(kUnattended, ctx.Unattended);
    // The text lines are stored ready-made, so a later reader needs no RunReport.
    json.insert(kLines, QJsonArray::fromStringList(report.textLines(false)));
    QString error;
    // The report names customers in its error lines: owner-only, never through a link.
    if (WritePrivateFile(LastRunPath(ctx), QJsonDocument(json).toJson(QJsonDocument::Indented),
                         &error))
        return true;
    ctx.log.warning(QStringLiteral("Bericht"),
                    QStringLiteral("Letzter Lauf nicht gespeichert (%1): %2")
                        .arg(QDir::toNativeSeparators(LastRunPath(ctx)), error));
    return false;
}

std::optional<LastRun> ReadLastRun(const AppContext& ctx, QString* error) {
    QFile file(LastRunPath(ctx));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // A parse error reports Qt's message, while valid JSON that is not an object reports "kein
    // Bericht".
    if (!document.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                                                             : QStringLiteral("kein Bericht");
        return std::nullopt;
    }
    const QJsonObject json = document.object();
    LastRun run;
    run.started =
        QDateTime::fromString(json.value(QStringLiteral("started")).toString(), Qt::ISODate);
    run.finished =
        QDateTime::fromString(json.value(QStringLiteral("finished")).toString(), Qt::ISODate);
    // A report without a valid end time is rejected; a missing start time is accepted as an
    // invalid QDateTime.
    if (!run.finished.isValid()) {
        if (error)
            *error = QStringLiteral("Bericht ohne Ende des Laufs");
        return std::nullopt;
    }
    // JSON numbers are read as doubles and truncated, and missing keys read as 0.
    run.durationMs = qint64(json.value(QStringLiteral("duration_ms")).toDouble());
    run.exitStatus = json.value(QStringLiteral("exit_status")).toInt();
    run.unattended = json.value(kUnattended).toBool();
    // A missing deletion_guard object or tripped key reads as false.
    run.guardStopped = json.value(QStringLiteral("deletion_guard"))
                           .toObject()
                           .value(QStringLiteral("tripped"))
                           .toBool();
    for (const QJsonValue& value : json.value(QStringLiteral("kinds")).toArray()) {
        const QJsonObject kind = value.toObject();
        const auto count = [&kind](const char* key) {
            return QString::number(qint64(kind.value(QLatin1String(key)).toDouble()));
        };
        // failed and step_errors are summed as in the live rows, so 2 and 1 give 3. The removed
        // column here carries no count of keys sent for removal.
        const qint64 failed = qint64(kind.value(QStringLiteral("failed")).toDouble() +
                                     kind.value(QStringLiteral("step_errors")).toDouble());
        run.kindRows.append(
            {TransferKindCaptionOfKey(kind.value(QStringLiteral("kind")).toString()), count("read"),
             count("inserted"), count("updated"), count("removed"), count("skipped"),
             QString::number(failed), count("duration_ms")});
    }
    for (const QJsonValue& line : json.value(kLines).toArray())
        run.lines.append(line.toString());
    return run;
}

// The date and time use fixed patterns, and only the decimal separator follows the locale: 3200 ms
// gives "3,2 s" in German and "3.2 s" in English.
QString RunHeadline(const QDateTime& finished, int exitStatus, qint64 durationMs,
                    const QLocale& locale) {
    const QString when = locale.toString(finished.date(), QStringLiteral("dd.MM.yyyy")) + u' ' +
                         locale.toString(finished.time(), QStringLiteral("HH:mm:ss"));
    return QStringLiteral("Lauf vom %1, Status %2, Dauer %3 s")
        .arg(when)
        .arg(exitStatus)
        .arg(locale.toString(double(durationMs) / 1000.0, 'f', 1));
}
