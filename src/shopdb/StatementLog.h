#pragma once

#include <QFile>
#include <QString>

// The statement log: every statement and query the executor sends to the shop (or, in a dry
// run, holds back), in order, one JSON object per line, flushed line by line so that a run
// that dies still leaves what it sent:
//
//   {"n":1,"time":"2026-12-13T02:00:00.123","path":"gateway","type":"statement",
//    "label":"articles insert","sql":"insert into artikel ...","code":0,"ms":12,"sent":true}
//
// Queries add "rows". The text is written as the caller masked it: no password in clear.
class StatementLog {
public:
    struct Entry {
        QString path;  // "direct" or "gateway"
        QString type;  // "statement" or "query"
        QString label; // the kind of data and action, when the caller named them
        QString sql;
        int code = 0;
        qint64 ms = 0;
        int rows = -1; // rows a query answered; -1 when not a query or it failed
        bool sent = true;
    };

    StatementLog() = default;
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Starts the file afresh, readable by its owner only; a link or another user's file is
    // refused. False with the reason.
    bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    int count() const { return m_count; }

    void write(const Entry& entry);

private:
    QFile m_file;
    QString m_path;
    int m_count = 0;
};
