/*
 * Writes the statement log as JSON lines. open starts a file through OpenPrivateFile and restarts
 * the numbering, write appends one compact object per entry and flushes it, and close ends the
 * file.
 */
#include "shopdb/StatementLog.h"

#include "core/PrivateFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

bool StatementLog::open(const QString& path, QString* error) {
    // Any file already open is closed first, so reopening restarts the count; m_path and m_count
    // change only once the new file is open.
    close();
    // Statements may carry customer data: private from the first byte, never through a link.
    if (!OpenPrivateFile(m_file, path, error))
        return false;
    m_path = path;
    m_count = 0;
    return true;
}

void StatementLog::close() {
    if (m_file.isOpen())
        m_file.close();
}

void StatementLog::write(const Entry& entry) {
    // Before open or after close an entry is dropped and its number "n" is not used.
    if (!m_file.isOpen())
        return;
    QJsonObject line{
        {QStringLiteral("n"), ++m_count},
        {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
        {QStringLiteral("path"), entry.path},
        {QStringLiteral("type"), entry.type},
        {QStringLiteral("label"), entry.label},
        {QStringLiteral("sql"), entry.sql},
        {QStringLiteral("code"), entry.code},
        {QStringLiteral("ms"), entry.ms},
        {QStringLiteral("sent"), entry.sent},
    };
    // A negative rows, from a statement or a failed query, leaves the "rows" key out.
    if (entry.rows >= 0)
        line.insert(QStringLiteral("rows"), entry.rows);
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_file.flush();
}
