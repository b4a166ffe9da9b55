/*
 * Sends SQL statements to a shop's web gateway, reads the answer page back and turns it into a
 * result code, a row count or a DataSet table. A request goes out over one of three transports:
 * the built-in HTTP fetcher, a navigator window or a detached transfer program. Every answer is
 * also written to a temp file. When the SQL is held back from the address, the gateway's page is
 * fetched first and its form "form1" carries the statement and the login values. The form is only
 * sent to the gateway's own server. Failures become masked lines in m_lastFailure, which is added
 * to the error list once per repeated reason. Asynchronous statements run as startExec, then
 * execAnswered polled until true, then finishExec or finishQuery; cancelExec can stop one.
 */
#include "shopdb/ShopGateway.h"

#include "core/DataSet.h"
#include "core/Settings.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "shopdb/HtmlForm.h"
#include "shopdb/ShopStatementText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Marker where holdBack cuts the address; the statement's text follows it after '='.
const QString kSqlQuery = QStringLiteral("&sql_query");
// Requests at least this long have their SQL moved into the form even while globals are on.
constexpr int kHoldBackLength = 1000;
// Up to this many cells a table is built whatever the answer's density.
constexpr qint64 kSparseTableCells = 1 << 20;

// Lets pending messages (timers, STOP buttons) run for a while.
void runMessagesFor(int milliseconds) {
    // A nested loop that the single-shot timer quits, so timers and other queued events are
    // handled while the caller waits.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Splits on CRLF, CR or LF alike and drops one trailing empty line, so "a\nb\n" gives ["a", "b"]
// and an empty text gives an empty list.
QStringList AnswerLines(const QString& text) {
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(kLineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

ShopGateway::ShopGateway(AppContext& ctx, ShopDbObserver* observer)
    : m_ctx(ctx), m_observer(observer ? observer : &m_silent), m_fetcher(ctx) {
    // When the fetcher waits long, the web panel is brought up in its minimal form unless it
    // already shows.
    m_fetcher.onLongWait = [this] {
        if (!m_observer->webPanelVisible())
            m_observer->showWebPanelMinimal();
    };
}

GatewayConnection ShopGateway::connection() const {
    const ShopSettings& s = m_ctx.settings;
    return GatewayConnection{s.SQL_HTTP, s.SQL_Host, s.SQL_Data,
                             s.SQL_User, s.SQL_Pass, s.SQL_Global};
}

// With SQL_Global set to "2", holdBack moves the SQL out of every request, and fillHeldBackForm
// also fills the debug, insert and show fields.
bool ShopGateway::globalsOff() const {
    return m_ctx.settings.SQL_Global == QLatin1String("2");
}

QString ShopGateway::answerFilePath() const {
    // TempDir is joined without a separator, so it must already end in one.
    return m_ctx.folders.TempDir + "test.htm";
}

// Each call uses up one counter value, so two calls for the same request give texts with different
// counters.
QString ShopGateway::GatewayQueryText(const QString& request) {
    const QString text = CompleteGatewayRequest(request, GatewayRequestCounter, GatewaySeconds());
    ++GatewayRequestCounter;
    return text;
}

void ShopGateway::ensureWebPanel() {
    // FirstView is set only here, so the panel is brought up this way at most once.
    if (!FirstView && !m_observer->webPanelVisible()) {
        m_observer->showWebPanelMinimal();
        FirstView = true;
    }
}

bool ShopGateway::FetchGatewayPage(const QString& request, QStringList& lines,
                                   const QString& insertValue) {
    FetchOutcome page;
    // Cleared first, so a failed fetch leaves an empty list.
    lines.clear();
    if (!fetchPage(request, page, insertValue))
        return false;
    lines = AnswerLines(TextEncoding::decodeText(page.body));
    return true;
}

bool ShopGateway::fetchPage(const QString& request, FetchOutcome& page,
                            const QString& insertValue) {
    // Cleared so that a reason left from an earlier statement is not reported for this one.
    m_lastFailure.clear();
    if (GatewayTransport == Transport::NavigatorWindow)
        return navigatorPage(request, page);
    if (GatewayTransport == Transport::TransferProgram)
        return TransferProgramTransport(request, page);
    // Every other transport, including BuiltInClient, uses the built-in fetcher.
    return EmbeddedBrowserTransport(request, page, insertValue);
}

namespace {

// Answers of the database server that say the gateway could not log in or reach it: the
// statement never ran, and the gateway's text tells a wrong password from a wrong host.
bool connectionRefusal(int code) {
    switch (code) {
    case 1044: // no access to the database
    case 1045: // wrong user or password
    case 1049: // unknown database
    case 1130: // host not allowed
    case 1698: // login refused for the user
    case 2002: // no server at the socket or port
    case 2003:
    case 2005: // unknown host
    case 2006: // server gone or lost while logging in
    case 2013:
        return true;
    default:
        return false;
    }
}

// Where the gateway lives, for a line a person reads: without the request's values.
QString gatewayPlace(const QString& address) {
    return HttpFetcher::addressOf(address).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo |
                                                    QUrl::RemoveFragment);
}

} // namespace

void ShopGateway::explain(const QString& line) {
    // Only the latest explained line is kept; listLastFailure decides whether it reaches the error
    // list.
    QString shown = MaskPassword(line);
    // The gateway's own text may quote anything it was sent.
    if (!m_ctx.settings.SQL_Pass.isEmpty())
        shown.replace(m_ctx.settings.SQL_Pass, SecretMask::masked());
    m_lastFailure = shown;
}

void ShopGateway::listLastFailure() {
    // m_explainedAt is the error list index of the last line appended here. If the list was
    // shortened or that line changed, the index check fails and the reason is listed again.
    if (m_lastFailure.isEmpty())
        return;
    // The same reason for statement after statement is listed once.
    const QStringList& lines = m_ctx.errorList.lines();
    if (m_explainedAt >= 0 && m_explainedAt < lines.size() && lines[m_explainedAt] == m_lastFailure)
        return;
    m_explainedAt = static_cast<int>(lines.size());
    m_ctx.errorList.append(m_lastFailure);
}

void ShopGateway::explainAnswer(int code, const FetchOutcome& page, const QString& address) {
    if (code == ShopResult::Ok) {
        // Answered: a reason coming up again later is listed again.
        m_explainedAt = -1;
        return;
    }
    const bool errorPage = page.httpStatus >= 400;
    // Other non-OK codes carry no line here; only error pages, NoAnswer and the login or reach
    // refusals are explained.
    if (!errorPage && code != ShopResult::NoAnswer && !connectionRefusal(code))
        return;
    // An error page may quote the address it was asked for: its values (the SQL, the login) are
    // left out, so that the same refusal reads the same for every statement.
    static const QRegularExpression kRequestValues(
        QStringLiteral("\\?\\S*(dbpass|sql_query|dbuser)=\\S*"));
    // Each match runs from a '?' to the end of that unbroken stretch of non-space text, so the
    // whole query string goes and not just the named value.
    QString text = GatewayPageText(page.body, 1000).remove(kRequestValues);
    // Kept to 300 characters: 299 of text plus the ellipsis.
    if (text.size() > 300)
        text = text.left(299) + QChar(0x2026);
    QString line = QStringLiteral("Das Shop-Gateway %1 antwortet").arg(gatewayPlace(address));
    if (errorPage)
        line += QStringLiteral(" mit ") + HttpStatusText(page);
    if (!text.isEmpty())
        line += QStringLiteral(": ") + text;
    else if (!errorPage)
        line += QStringLiteral(" ohne Daten");
    explain(line);
}

void ShopGateway::reportUnanswered(const FetchOutcome& outcome, const QString& address) {
    // Refused, host not found, TLS: the request never went out. (One lost on the way is
    // reported by its outcome.)
    if (outcome.status == FetchOutcome::Failed && !outcome.requestSent)
        explain(QStringLiteral("Keine Verbindung zum Shop-Gateway %1: %2")
                    .arg(gatewayPlace(address), outcome.error));
    if (outcome.status == FetchOutcome::TooLarge)
        m_ctx.errorList.append(outcome.error + u' ' + MaskPassword(address));
    if (outcome.status == FetchOutcome::Refused)
        m_ctx.errorList.append(MaskPassword(outcome.error));
    if (outcome.status == FetchOutcome::TimedOut) {
        m_ctx.errorList.append(
            QStringLiteral("Der Shop hat nicht innerhalb von %1 Sekunden geantwortet: %2")
                .arg(m_ctx.settings.SQL_Wartezeit)
                .arg(MaskPassword(address)));
    }
}

// Returns false if the file cannot be opened or the write is short; the old file is deleted first,
// so a failure leaves no stale answer.
bool ShopGateway::keepAnswer(const QByteArray& body) {
    // The page is kept in TempDir for a person to look at; the answer is read from the same
    // bytes.
    const QString path = answerFilePath();
    DeleteFileSafe(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly, kPrivateFileMode) || file.write(body) != body.size())
        return false;
    file.close();
    return true;
}

ShopGateway::HeldBack ShopGateway::holdBack(const QString& request) const {
    HeldBack split;
    split.address = request;
    // Example: with globals on, an 800-character request is sent as it stands. A 1200-character
    // one ending in "&sql_query=SELECT 1" becomes the address before "&sql_query" plus the SQL
    // "SELECT 1".
    if (!globalsOff() && request.size() < kHoldBackLength)
        return split;
    const qsizetype at = request.indexOf(kSqlQuery);
    if (at < 0)
        return split;
    split.address = request.left(at);
    split.heldBack = true;
    const qsizetype value = request.indexOf(kSqlQuery + u'=');
    // If the marker has no '=', the request is still held back, with an empty SQL.
    split.sql = value < 0 ? QString() : request.mid(value + kSqlQuery.size() + 1);
    return split;
}

ShopGateway::FormSubmit ShopGateway::fillHeldBackForm(const FetchOutcome& page,
                                                      const QUrl& gatewayUrl, const QString& sql,
                                                      const QString& insertValue,
                                                      FormRequest& request) {
    QString unread;
    // If no form is found but unread is filled, the page could not be read as a form; that text is
    // the refusal.
    std::optional<HtmlForm> form = FindHtmlForm(page.body, QStringLiteral("form1"), &unread);
    if (!form && !unread.isEmpty()) {
        request.refusal = unread;
        return FormSubmit::Refused;
    }
    if (!form)
        return FormSubmit::NoForm;
    const bool full = globalsOff();
    const ShopSettings& s = m_ctx.settings;
    int pressed = -1;
    // The first element is not examined, as the browser-driven original walked from 1.
    for (int i = 1; i < form->elements.size(); ++i) {
        HtmlFormElement& e = form->elements[i];
        if (!e.isTextEditable())
            continue;
        // The connection values go in always: a gateway need not write the password back
        // into its page, and the form goes to the gateway's own server only.
        if (e.name == QLatin1String("dbhost"))
            e.value = s.SQL_Host;
        else if (e.name == QLatin1String("dbname"))
            e.value = s.SQL_Data;
        else if (e.name == QLatin1String("dbuser"))
            e.value = s.SQL_User;
        else if (e.name == QLatin1String("dbpass"))
            e.value = s.SQL_Pass;
        else if (full) {
            // The debug field is set only while the web status is shown.
            if (e.name == QLatin1String("debug") && webStatusVisible)
                e.value = QStringLiteral("1");
            else if (e.name == QLatin1String("insert") && !insertValue.isEmpty())
                e.value = insertValue;
            else if (e.name == QLatin1String("show"))
                e.value = QStringLiteral("2");
        }
        // A statement carries the text the address would have carried.
        if (e.name == QLatin1String("sql_query"))
            e.value = insertValue.isEmpty() ? sql : ShopStatementText(sql);
        else if (e.name == QLatin1String("Submit") && pressed < 0)
            pressed = i;
    }
    if (pressed < 0)
        return FormSubmit::NoForm;
    // The form's action is resolved against the page's final address, after any redirects.
    const QUrl target = form->target(page.finalUrl);
    // The form carries the connection values: it goes back to the gateway's own server only.
    if (!SameServer(target, gatewayUrl)) {
        request.refusal =
            QStringLiteral("Das Formular der Shop-Antwort zeigt auf einen anderen Server (%1) "
                           "als das Gateway (%2); es wird nicht gesendet.")
                .arg(MaskPassword(target.toDisplayString()),
                     MaskPassword(gatewayUrl.toDisplayString()));
        return FormSubmit::Refused;
    }
    // The pressed button's name and value are encoded along with the fields.
    request.data = form->encode(pressed);
    request.post = form->method == QLatin1String("post");
    request.url = target;
    if (!request.post)
        request.url.setQuery(QString::fromLatin1(request.data), QUrl::StrictMode);
    return FormSubmit::Sent;
}

bool ShopGateway::EmbeddedBrowserTransport(const QString& request, FetchOutcome& answerPage,
                                           const QString& insertValue) {
    BusyScope busy(m_observer);
    DeleteFileSafe(answerFilePath());
    ensureWebPanel();
    const HeldBack split = holdBack(request);
    // The web status shows the statement in the address unless it is long.
    const QString shown = split.heldBack && !globalsOff() ? split.address : request;
    if (webStatusVisible)
        m_observer->showWebStatus(MaskPassword(shown) + "\n" +
                                  MaskPassword(GatewayQueryText(shown)));
    const QString completed = GatewayQueryText(split.address);
    m_lastAddress = completed;
    const QUrl gatewayUrl = HttpFetcher::addressOf(completed);
    // When the SQL is held back, this GET asks only for the page that holds the form.
    FetchOutcome page = m_fetcher.get(gatewayUrl);
    if (page.status != FetchOutcome::Ok) {
        // Only the form's page was asked for: the statement itself never left.
        lastUnanswered = {page.status, page.requestSent && !split.heldBack, page.requestSent};
        reportUnanswered(page, completed);
        return false;
    }
    if (split.heldBack) {
        FormRequest form;
        const FormSubmit submitted =
            fillHeldBackForm(page, gatewayUrl, split.sql, insertValue, form);
        if (submitted == FormSubmit::Refused) {
            m_ctx.errorList.append(form.refusal);
            return false;
        }
        // On NoForm the first page itself is taken as the answer.
        if (submitted == FormSubmit::Sent) {
            FetchOutcome answer =
                form.post ? m_fetcher.post(form.url, form.data) : m_fetcher.get(form.url);
            if (answer.status != FetchOutcome::Ok) {
                // The form carried the statement, so a written request means the statement was
                // sent.
                lastUnanswered = {answer.status, answer.requestSent, answer.requestSent};
                reportUnanswered(answer, completed);
                return false;
            }
            page = std::move(answer);
        }
    }
    // A failed write to the temp file ends the call with no reason explained.
    if (!keepAnswer(page.body))
        return false;
    answerPage = std::move(page);
    return true;
}

bool ShopGateway::NavigatorWindowTransport(const QString& request, QStringList* lines,
                                           bool okCheck) {
    if (lines)
        lines->clear();
    FetchOutcome page;
    if (!navigatorPage(request, page))
        return false;
    const QStringList answer = AnswerLines(TextEncoding::decodeText(page.body));
    if (lines)
        *lines = answer;
    // The marker is searched in the CRLF-joined lines; lines may be null when only the check is
    // wanted.
    if (okCheck)
        return answer.join(QLatin1String("\r\n")).contains(QLatin1String("###OK#"));
    return true;
}

bool ShopGateway::navigatorPage(const QString& request, FetchOutcome& answerPage) {
    BusyScope busy(m_observer);
    // This transport starts a fresh operation of its own.
    m_ctx.StopRequested = false;
    // The navigator is hidden again whether or not the fetch succeeded.
    m_observer->showNavigator(true);
    const QString completed = GatewayQueryText(request);
    m_lastAddress = completed;
    FetchOutcome page = m_fetcher.get(HttpFetcher::addressOf(completed));
    m_observer->showNavigator(false);
    if (page.status != FetchOutcome::Ok) {
        lastUnanswered = {page.status, page.requestSent, page.requestSent};
        reportUnanswered(page, completed);
        return false;
    }
    if (!keepAnswer(page.body))
        return false;
    answerPage = std::move(page);
    return true;
}

bool ShopGateway::TransferProgramTransport(const QString& request, FetchOutcome& answerPage) {
    const QString path = answerFilePath();
    DeleteFileSafe(path);
    const QString completed = GatewayQueryText(request);
    m_lastAddress = completed;
    // Started directly, never through a shell: the address is one argument.
    if (!QProcess::startDetached(m_ctx.folders.ProgramDir + "webtrans", {completed}))
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!QFileInfo::exists(path)) {
        if (m_ctx.StopRequested)
            return false;
        // A time limit applies only when running unattended. For example, an SQL_Wartezeit of 30
        // allows 30000 ms; otherwise only STOP ends the wait.
        if (m_ctx.Unattended && elapsed.elapsed() >= qint64(m_ctx.settings.SQL_Wartezeit) * 1000) {
            FetchOutcome timedOut;
            timedOut.status = FetchOutcome::TimedOut;
            // The program may have sent it.
            lastUnanswered = {timedOut.status, true, true};
            reportUnanswered(timedOut, completed);
            return false;
        }
        runMessagesFor(50);
        m_ctx.processMessages();
    }
    // The program may still be writing: wait until the size stays put.
    qint64 size = -1;
    // The first pass always runs because size starts at -1. It ends once two readings 100 ms apart
    // agree, or on STOP.
    while (!m_ctx.StopRequested && QFileInfo(path).size() != size) {
        size = QFileInfo(path).size();
        runMessagesFor(100);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At least one megabyte is allowed: an SQL_MaxAnswerMB of 5 allows 5242880 bytes, and 0 or
    // less counts as 1.
    const int megabytes = qMax(1, m_ctx.settings.SQL_MaxAnswerMB);
    if (file.size() > qint64(megabytes) * 1024 * 1024) {
        FetchOutcome tooLarge;
        tooLarge.status = FetchOutcome::TooLarge;
        tooLarge.error = AnswerTooLargeText(megabytes);
        reportUnanswered(tooLarge, completed);
        return false;
    }
    answerPage = FetchOutcome();
    answerPage.status = FetchOutcome::Ok;
    answerPage.body = file.readAll();
    return true;
}

int ShopGateway::ISQLExec(const QString& sql, int& rowCount) {
    // Resets the row count and the last outcome, so a failed fetch does not leave values from an
    // earlier statement.
    rowCount = 0;
    lastRowCountGiven = false;
    lastUnanswered = {};
    const QString request = BuildGatewayRequest(connection(), true, webStatusVisible, sql);
    FetchOutcome page;
    // The insert value "1" fills the form's insert field and sends the SQL through
    // ShopStatementText.
    if (!fetchPage(request, page, QStringLiteral("1")))
        return ShopResult::NoAnswer;
    const int code = ParseExecPage(page.body, rowCount, &lastRowCountGiven);
    // m_lastAddress was set by whichever transport ran.
    explainAnswer(code, page, m_lastAddress);
    return code;
}

bool ShopGateway::canStartExec() const {
    // startExec always uses the built-in fetcher, so the other transports cannot run statements
    // asynchronously.
    return GatewayTransport == Transport::BuiltInClient;
}

ShopGateway::PendingExec ShopGateway::startExec(const QString& sql, const QString& progress,
                                                bool query) {
    ensureWebPanel();
    // The second argument is true for a statement and false for a query.
    const QString request = BuildGatewayRequest(connection(), !query, webStatusVisible, sql);
    const HeldBack split = holdBack(request);
    if (webStatusVisible)
        m_observer->showWebStatus(progress + "\n" + MaskPassword(split.address) + "\n" +
                                  MaskPassword(GatewayQueryText(split.address)));
    PendingExec pending;
    // This is completed with a fresh counter value, later than the one shown in the web status.
    pending.address = GatewayQueryText(split.address);
    m_lastFailure.clear();
    pending.formPage = split.heldBack;
    pending.query = query;
    pending.sql = split.sql;
    pending.gatewayUrl = HttpFetcher::addressOf(pending.address);
    // Only the first request, a GET, starts here; for a held-back statement it fetches the form's
    // page.
    pending.id = m_fetcher.start(pending.gatewayUrl, nullptr, true);
    return pending;
}

// Steps a held-back statement along. The form's page is taken and its form is sent as a second
// request, and false is returned again until that one finishes. Once settled, the result sits in
// outcome or in code rather than in the fetcher.
bool ShopGateway::execAnswered(PendingExec& pending) {
    if (pending.settled)
        return true;
    if (!m_fetcher.finished(pending.id))
        return false;
    // A direct request's answer stays in the fetcher under its id for answerPage to take.
    if (!pending.formPage)
        return true;
    pending.formPage = false;
    FetchOutcome page = m_fetcher.take(pending.id);
    pending.id = 0;
    pending.settled = true;
    if (page.status != FetchOutcome::Ok) {
        pending.outcome = std::move(page);
        return true;
    }
    // The form's page carries nothing of the statement: after STOP the statement stays unsent.
    if (m_ctx.StopRequested) {
        pending.hasCode = true;
        pending.code = ShopResult::NotSent;
        return true;
    }
    FormRequest form;
    switch (fillHeldBackForm(page, pending.gatewayUrl, pending.sql,
                             pending.query ? QString() : QStringLiteral("1"), form)) {
    case FormSubmit::NoForm:
        pending.outcome = std::move(page);
        return true;
    case FormSubmit::Refused:
        // Listed with the statement's own line, in queue order.
        pending.refusal = form.refusal;
        pending.hasCode = true;
        pending.code = ShopResult::NoAnswer;
        return true;
    case FormSubmit::Sent:
        break;
    }
    // Polling goes on: formPage is now false, so the next finished request returns true.
    pending.settled = false;
    pending.id = m_fetcher.start(form.url, form.post ? &form.data : nullptr, true);
    return false;
}

bool ShopGateway::answerPage(PendingExec& pending, int* code, FetchOutcome* page) {
    // A stored refusal is listed when the answer is collected, which keeps it in queue order.
    if (!pending.refusal.isEmpty())
        m_ctx.errorList.append(pending.refusal);
    if (pending.hasCode) {
        *code = pending.code;
        return false;
    }
    m_lastFailure.clear();
    *page = pending.settled ? std::move(pending.outcome) : m_fetcher.take(pending.id);
    // Resets the moved-from outcome so a later call cannot read it.
    pending.outcome = FetchOutcome();
    *code = ShopResult::NoAnswer;
    if (page->status != FetchOutcome::Ok) {
        reportUnanswered(*page, pending.address);
        listLastFailure();
        return false;
    }
    return keepAnswer(page->body);
}

int ShopGateway::finishExec(PendingExec& pending) {
    // answerPage sets code whenever it returns false, including refusals, NotSent and failed
    // fetches.
    int code = ShopResult::NoAnswer;
    FetchOutcome page;
    if (!answerPage(pending, &code, &page))
        return code;
    int rows = 0;
    code = ParseExecPage(page.body, rows);
    explainAnswer(code, page, pending.address);
    listLastFailure();
    return code;
}

int ShopGateway::finishQuery(PendingExec& pending, DataSet& table) {
    BusyScope busy(m_observer);
    gatewayResult.clear();
    int code = ShopResult::NoAnswer;
    int rows = 0;
    {
        FetchOutcome page;
        if (!answerPage(pending, &code, &page))
            return code;
        code = ParseQueryPage(page.body, gatewayResult, rows);
        explainAnswer(code, page, pending.address);
        listLastFailure();
    } // the page goes before the table is built
    return buildTable(code, table);
}

void ShopGateway::cancelExec(const PendingExec& pending) {
    m_fetcher.cancel(pending.id);
}

bool ShopGateway::execUnsent(const PendingExec& pending) const {
    // When settled, only a form-page request that failed before being written counts as unsent;
    // fixed codes and NoForm pages do not.
    if (pending.settled)
        // The request for the form's page could not be written.
        return !pending.hasCode && pending.outcome.status == FetchOutcome::Failed &&
               !pending.outcome.requestSent;
    return pending.id != 0 && m_fetcher.failedUnsent(pending.id);
}

bool ShopGateway::execSent(const PendingExec& pending) const {
    // A form-page request never counts, because it carries nothing of the statement.
    return !pending.formPage && !pending.settled && m_fetcher.requestSent(pending.id);
}

int ShopGateway::ISQL(const QString& sql, int& rowCount) {
    BusyScope busy(m_observer);
    gatewayResult.clear();
    rowCount = 0;
    lastUnanswered = {};
    const QString request = BuildGatewayRequest(connection(), false, webStatusVisible, sql);
    FetchOutcome page;
    // An empty insert value sends the query's SQL through the form unchanged.
    if (!fetchPage(request, page, QString()))
        return ShopResult::NoAnswer;
    const int code = ParseQueryPage(page.body, gatewayResult, rowCount);
    explainAnswer(code, page, m_lastAddress);
    return code;
}

namespace {

// The field a column's type text asks for; later tests override earlier ones.
FieldDef gatewayField(const QString& name, const QString& typeText) {
    // Type text holds markers such as "int+" followed by a length. Examples: "int+11" gives
    // LargeInt, "string+40" a 40-long String, and "timestamp+19" a 19-long String. Text with no
    // marker, or with a length of 0, gives a 255-long String. The length is read after the first
    // '+'.
    const QString type = typeText.toLower();
    FieldDef def(name, FieldType::String, 255);
    const qsizetype plus = type.indexOf(u'+');
    const int length = plus < 0 ? 0 : static_cast<int>(TextToInt(type.mid(plus + 1)));
    // Integers are held in 64 bits: unsigned and big columns must not lose their values.
    if (type.contains(QLatin1String("int+")))
        def = FieldDef(name, FieldType::LargeInt);
    if (type.contains(QLatin1String("real+")))
        def = FieldDef(name, FieldType::Float);
    if (type.contains(QLatin1String("date+")))
        def = FieldDef(name, FieldType::Date);
    if (type.contains(QLatin1String("timestamp+")))
        def = FieldDef(name, FieldType::String, length);
    if (type.contains(QLatin1String("blob+")))
        def = FieldDef(name, FieldType::Memo);
    if (type.contains(QLatin1String("string+")))
        def = FieldDef(name, FieldType::String, length);
    if (def.type == FieldType::String && def.size <= 0)
        def.size = 255;
    return def;
}

void setCell(Field& field, const QString& text, const LocaleSettings& locale) {
    switch (field.type()) {
    case FieldType::Float:
        field.setAsFloat(TextToFloat(text));
        break;
    case FieldType::Date: {
        QDate date;
        // The server writes ISO dates; the user's format is tried first as typed dates are.
        if (locale.readDate(text, &date) ||
            (date = QDate::fromString(text.left(10), Qt::ISODate)).isValid())
            field.setValue(date);
        else
            field.setAsDateTime(QDateTime::currentDateTime());
        break;
    }
    case FieldType::String:
    case FieldType::Memo:
        field.setValue(text);
        break;
    default:
        // LargeInt and other types take the text through setAsString.
        field.setAsString(text);
    }
}

} // namespace

int ShopGateway::ISQLDataSet(const QString& sql, int& rowCount, DataSet& table) {
    BusyScope busy(m_observer);
    // The table is built from whatever ISQL left in gatewayResult, even if its code is not Ok.
    return buildTable(ISQL(sql, rowCount), table);
}

int ShopGateway::buildTable(int result, DataSet& table) {
    // With no column names, the table is left untouched and the code is passed through.
    if (gatewayResult.names.isEmpty())
        return result;
    // The table holds every cell: an answer whose rows hardly share their columns would
    // take memory out of all proportion to its text.
    qint64 stored = 0;
    for (const QList<GatewayResult::Cell>& column : gatewayResult.cells)
        stored += column.size();
    const qint64 tableCells = qint64(gatewayResult.rowCount()) * gatewayResult.columnCount();
    // Example: 2000 rows by 1000 columns is 2000000 cells, above 1048576, so it is refused if
    // fewer than 125000 cells are stored.
    if (tableCells > kSparseTableCells && tableCells > 16 * stored) {
        m_ctx.errorList.append(
            QStringLiteral("Die Antwort des Shops hat %1 Zeilen und %2 Spalten, aber nur %3 "
                           "Werte; sie wird nicht als Tabelle gelesen.")
                .arg(gatewayResult.rowCount())
                .arg(gatewayResult.columnCount())
                .arg(stored));
        return ShopResult::TableNotBuilt;
    }
    try {
        // The old fields and rows are dropped before the new definitions are set.
        if (table.isActive())
            table.close();
        table.clearFields();
        FieldDefs defs;
        for (int c = 0; c < gatewayResult.columnCount(); ++c)
            defs.append(gatewayField(gatewayResult.names[c], gatewayResult.types[c]));
        table.setFieldDefs(defs);
        table.createDataSet();
        table.disableControls();
        const int rows = gatewayResult.rowCount();
        // The walk expects each column's cells in rising row order. A cell whose row is not the
        // current one waits for its row.
        QList<qsizetype> next(defs.size(), 0); // each column's next stored cell
        for (int r = 0; r < rows; ++r) {
            table.append();
            for (int c = 0; c < defs.size(); ++c) {
                const QList<GatewayResult::Cell>& column = gatewayResult.cells[c];
                if (next[c] >= column.size() || column[next[c]].row != r)
                    continue;
                const QString& text = column[next[c]++].text;
                // An empty text leaves the field empty rather than writing an empty value.
                if (text.isEmpty())
                    continue;
                try {
                    setCell(table.field(c), text, table.locale());
                } catch (const DataSetError&) {
                    // The field stays empty.
                }
            }
            table.post();
        }
        table.enableControls();
        table.first();
    } catch (const DataSetError&) {
        if (table.controlsDisabled())
            table.enableControls();
        return ShopResult::TableNotBuilt;
    }
    return result;
}
