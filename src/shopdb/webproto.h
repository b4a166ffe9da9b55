#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The shop gateway's wire format: request addresses and the tagged answer records.

// The column names, type texts and cells of the last gateway query. Only the cells the answer
// holds are stored, so a sparse answer costs no more than its text.
struct GatewayResult {
    struct Cell {
        int row;
        QString text;
    };
    QStringList names;
    QStringList types;        // same length as names; empty where no type was sent
    QList<QList<Cell>> cells; // per column, ascending rows, at most one cell a row
    int rows = 0;

    void clear();
    int columnCount() const { return static_cast<int>(names.size()); }
    int rowCount() const { return rows; }
    // The text of a cell; empty where the answer had none.
    QString cell(int column, int row) const;
    // One column's texts, one per row.
    QStringList columnTexts(int column) const;
};

// Result codes of the gateway and the executor. A result is one of these or the shop
// server's own error number, so results are passed as int; the codes convert to it.
// NotSent: a statement that STOP, or a shop that counts as unreachable, kept from being sent.
// OutcomeUnknown: a statement sent whose answer did not come in time; the shop may have run it.
struct ShopResult {
    enum Code : int {
        Ok = 0,
        Unexpected = -9,
        NoAnswer = -10,
        TableNotBuilt = -11,
        NotSent = -12,
        OutcomeUnknown = -13,
    };
};

// Encodes "%", " ", "´" (as "&acute;"), "`", '"', "&", "#" and "+" in this order; every
// other character stays.
QString UrlEncode(const QString& text);

// Seconds since 1899-12-30 in local time, as the request's uniqueness mark uses them.
qint64 GatewaySeconds();

// Completes a request text: the counter and seconds go in as "xxl" before "&sql_query", and
// the SQL after it is URL-encoded; without "&sql_query" only the counter is appended.
QString CompleteGatewayRequest(const QString& request, int counter, qint64 seconds);

struct GatewayConnection {
    QString http; // shop address without trailing slash
    QString host;
    QString database;
    QString user;
    QString password;
    QString globals; // "" or "2" ("Globals Off")
};

// The raw request text (before completion) for a statement (insert) or query (show=2).
QString BuildGatewayRequest(const GatewayConnection& c, bool statement, bool debug,
                            const QString& sql);

// The request with the value of "dbpass" replaced by "*****", for display and logs.
QString MaskPassword(const QString& request);

// Reads a query answer into result (emptied first); returns the result code (0 once the
// answer holds "###" or "+++", else -10, or the "error" record's number) and sets rowCount
// to the number of data rows.
int ParseQueryAnswer(const QString& answer, GatewayResult& result, int& rowCount);

// Reads a statement answer: 0 when it holds a record, else -10, then the "error" record's
// number; rowCount from "row_count" (0 when absent), rowCountGiven (if given) whether it was
// there.
int ParseExecAnswer(const QString& answer, int& rowCount, bool* rowCountGiven = nullptr);

// The same for an answer page as the server sent it (UTF-8, or Windows-1252 where it is not
// valid UTF-8), read as its lines would be: only names and values are decoded, so a large
// answer is never held a second time as text.
int ParseQueryPage(const QByteArray& page, GatewayResult& result, int& rowCount);
int ParseExecPage(const QByteArray& page, int& rowCount, bool* rowCountGiven = nullptr);

// The text a person would read on an answer page (its error message, say), without markup,
// records and markers, in one line of at most maxChars characters.
QString GatewayPageText(const QByteArray& page, int maxChars);
