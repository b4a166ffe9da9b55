#pragma once

#include "core/AppContext.h"
#include "shopdb/HttpFetch.h"
#include "shopdb/ShopDbObserver.h"
#include "shopdb/webproto.h"

#include <QString>
#include <QStringList>

class DataSet;

// The shop's HTTP gateway: requests for statements and queries, their transports, and the
// result of the last query. Connection values come from the settings at every request.
class ShopGateway {
public:
    explicit ShopGateway(AppContext& ctx, ShopDbObserver* observer = nullptr);

    // How requests travel; the numbers are the codes the setting has always used.
    enum class Transport : int {
        BuiltInClient = 0,   // the HTTP client that behaves like the embedded browser
        NavigatorWindow = 1, // the "Navigator" window
        TransferProgram = 2, // the external transfer program
    };
    Transport GatewayTransport = Transport::BuiltInClient;
    int GatewayRequestCounter = 0;
    // Set once the web panel has been shown for gateway traffic.
    bool FirstView = false;
    // The web status display: adds "&debug=1" and shows every address.
    bool webStatusVisible = false;
    // The column names, types and cells of the last query; read it before the next one.
    GatewayResult gatewayResult;

    // Completes a request text and counts it.
    QString GatewayQueryText(const QString& request);
    bool FetchGatewayPage(const QString& request, QStringList& lines, const QString& insertValue);
    // Fetches through the "Navigator" window; with okCheck the answer must hold "###OK#".
    bool NavigatorWindowTransport(const QString& request, QStringList* lines, bool okCheck);

    // How the last ISQLExec or ISQL that got no answer ended: the wait's status, whether its
    // statement may have reached the shop, and whether the failed request went out at all
    // (false: refused or lost before it was written, so it may be sent again). Ok while the
    // last one was answered.
    struct Unanswered {
        FetchOutcome::Status status = FetchOutcome::Ok;
        bool statementSent = false;
        bool requestSent = false;
    };
    Unanswered lastUnanswered;

    int ISQLExec(const QString& sql, int& rowCount);
    // Whether the last ISQLExec's answer held a "row_count" record (rowCount is 0 without one).
    bool lastRowCountGiven = false;
    int ISQL(const QString& sql, int& rowCount);
    // ISQL, then rebuilds table from the result with typed fields.
    int ISQLDataSet(const QString& sql, int& rowCount, DataSet& table);

    // Statement requests in flight together, with the built-in client. A statement too long
    // for the address (or any under "Globals Off") goes through the gateway's form: the form's
    // page first, then the form with the statement, each a request of its own.
    struct PendingExec {
        HttpFetcher::Id id = 0;
        QString address;           // as sent (without the statement when it goes through the
                                   // form), for error lines (masked there)
        bool formPage = false;     // id fetches the form's page
        bool query = false;        // answered with a table
        QString sql;               // for the form
        QUrl gatewayUrl;           // the form goes back to this server only
        bool settled = false;      // decided without a further answer to take
        FetchOutcome outcome;      // settled: the page to read (no form found, or no answer)
        int code = ShopResult::Ok; // settled without a page: the result
        bool hasCode = false;
        QString refusal; // why the form was not sent
    };
    bool canStartExec() const;
    // Sends the statement's (first) request and returns at once; progress goes to the web
    // status. A query is answered with a table (finishQuery).
    PendingExec startExec(const QString& sql, const QString& progress, bool query = false);
    // True once the statement's result can be taken; moves a form-bound statement on to its
    // second request when the form's page arrived. After STOP that second request is not sent:
    // the result is then ShopResult::NotSent.
    bool execAnswered(PendingExec& pending);
    // The statement's result once answered, as ISQLExec gives it.
    int finishExec(PendingExec& pending);
    // The query's result once answered, as ISQLDataSet gives it, with its rows in table.
    int finishQuery(PendingExec& pending, DataSet& table);
    void cancelExec(const PendingExec& pending);
    // Answered without a page because its request could not be written (refused, reset
    // before it went out): nothing of the statement left, it may be sent again.
    bool execUnsent(const PendingExec& pending) const;
    // The statement itself went out (not only a request for the form's page).
    bool execSent(const PendingExec& pending) const;
    // Runs the requests under way for at most the given time, then pending messages.
    void driveRequests(int milliseconds) { m_fetcher.drive(milliseconds); }

    HttpFetcher& httpClient() { return m_fetcher; }

    // Why the last request brought no usable answer, as a person reads it: no connection (the
    // client's reason), an error page ("HTTP 404 Not Found") or the gateway's own text (the
    // database server refusing the login). Empty after an answer. Never holds the password.
    const QString& lastFailure() const { return m_lastFailure; }
    // Adds lastFailure to the ErrorList (before the failed statement's own line); the same
    // reason right after the last one listed is not repeated.
    void listLastFailure();

    // Shows the web panel in its minimal form before the first gateway traffic.
    void ensureWebPanel();
    QString answerFilePath() const;
    GatewayConnection connection() const;

private:
    // The answer page of a request through the chosen transport (kept in TempDir too); false
    // where there is none. The page is held once, as bytes.
    bool fetchPage(const QString& request, FetchOutcome& page, const QString& insertValue);
    bool EmbeddedBrowserTransport(const QString& request, FetchOutcome& page,
                                  const QString& insertValue);
    bool navigatorPage(const QString& request, FetchOutcome& page);
    bool TransferProgramTransport(const QString& request, FetchOutcome& page);
    // A request split for the form: the address without the statement, and the statement.
    struct HeldBack {
        QString address;
        QString sql;
        bool heldBack = false;
    };
    HeldBack holdBack(const QString& request) const;
    enum class FormSubmit { NoForm, Sent, Refused };
    struct FormRequest {
        QUrl url;
        QByteArray data;
        bool post = false;
        QString refusal; // Refused: the error line
    };
    // Fills the form of the page with the connection values and the statement.
    FormSubmit fillHeldBackForm(const FetchOutcome& page, const QUrl& gatewayUrl,
                                const QString& sql, const QString& insertValue,
                                FormRequest& request);
    // Writes the answer page to TempDir + "test.htm" (owner only); false when it cannot.
    bool keepAnswer(const QByteArray& body);
    // The answer page of a pending request; false with the result code where there is none.
    bool answerPage(PendingExec& pending, int* code, FetchOutcome* page);
    // The table of gatewayResult (the query's result code passed through), or TableNotBuilt.
    int buildTable(int result, DataSet& table);
    // Notes why a wait ended without an answer.
    void reportUnanswered(const FetchOutcome& outcome, const QString& address);
    // Notes what the server said to a failed answer (its error page, the gateway's text) when
    // the statement could not reach the database.
    void explainAnswer(int code, const FetchOutcome& page, const QString& address);
    // Notes why a request failed, as lastFailure.
    void explain(const QString& line);
    bool globalsOff() const;

    AppContext& m_ctx;
    ShopDbObserver* m_observer;
    ShopDbObserver m_silent;
    HttpFetcher m_fetcher;
    QString m_lastAddress; // the last request sent, as completed
    QString m_lastFailure;
    int m_explainedAt = -1; // the ErrorList line of the last reason
};

// Lines of an answer page as a text list reads them (CR LF, CR or LF end a line).
QStringList AnswerLines(const QString& text);
