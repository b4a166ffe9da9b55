// The shop's gateway scripts driven with plain HTTP requests, as the data manager sends them.

#include "HttpClient.h"
#include "support/TestServers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The encoding of the SQL text in the address, in the data manager's order of replacements.
QString urlEncode(QString sql) {
    // Order matters. "%" goes first so the escapes added by later steps are not escaped again: "a
    // b" becomes "a%20b", not "a%2520b". The acute accent becomes "&acute;" before "&" is
    // replaced, so it leaves as "%26acute;" and arrives as "&acute;". "`" leaves as "%27", so
    // "O``Brien" arrives as "O''Brien".
    const QList<QPair<QString, QString>> steps = {
        {"%", "%25"}, {" ", "%20"},  {QStringLiteral("\u00b4"), "&acute;"},
        {"`", "%27"}, {"\"", "%22"}, {"&", "%26"},
        {"#", "%23"}, {"+", "%2B"}};
    for (const auto& [from, to] : steps)
        sql.replace(from, to);
    return sql;
}

// The record and marker lines of an answer, in order; everything else of the page dropped.
QStringList payload(const HttpReply& reply) {
    QString text = reply.text();
    // A page can put several records on one HTML line, separated by "<br>". Turning them into
    // newlines lets the split below see each record.
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Trimming makes indentation irrelevant. A value with an embedded line break is cut here:
        // only its first line, which starts with "###", survives.
        if (trimmed.startsWith(QStringLiteral("###")) || trimmed.startsWith(QStringLiteral("+++")))
            lines.append(trimmed);
    }
    return lines;
}

// tag is the element's name (input, textarea, button, select). value holds the value attribute, or
// the content for a textarea.
struct FormElement {
    QString tag;
    QString type;
    QString name;
    QString value;
};

struct Form {
    QString name;
    QString method;
    QString action;
    QList<FormElement> elements;
};

// "&amp;" is replaced last so "&amp;lt;" ends as the literal "&lt;", not as "<".
QString htmlUnescape(QString text) {
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString attribute(const QString& tag, const QString& name) {
    // Only double-quoted attributes are found. \b keeps "name" from matching inside "dbname=". A
    // missing attribute gives an empty string.
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    return htmlUnescape(re.match(tag).captured(1));
}

// The first form of a page with its elements in document order.
Form parseForm(const QString& html) {
    Form form;
    // Only the first form tag counts. A page without one gives a Form with empty fields and no
    // elements.
    const auto start = QRegularExpression(QStringLiteral("<form\\b[^>]*>")).match(html);
    if (!start.hasMatch())
        return form;
    form.name = attribute(start.captured(0), "name");
    form.method = attribute(start.captured(0), "method");
    form.action = attribute(start.captured(0), "action");
    // The body ends at the first "</form>" of the whole page.
    const QString body =
        html.mid(start.capturedEnd(), html.indexOf("</form>") - start.capturedEnd());
    const QRegularExpression element(
        QStringLiteral("<(input|textarea|button|select)\\b([^>]*)>(?:([^<]*)</textarea>)?"));
    for (auto it = element.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        FormElement e{m.captured(1), attribute(m.captured(2), "type"),
                      attribute(m.captured(2), "name"),
                      m.captured(1) == "textarea" ? htmlUnescape(m.captured(3))
                                                  : attribute(m.captured(2), "value")};
        form.elements.append(e);
    }
    return form;
}

// What a browser posts after the data manager filled the form: every element's value, the given
// ones replaced, and the pressed submit button.
FormFields filledForm(const Form& form, const QHash<QString, QString>& values) {
    FormFields fields;
    for (const FormElement& e : form.elements) {
        // Unnamed elements are skipped. Among submit buttons only "Submit" is posted, the one
        // pressed. Names missing from values keep the page's value, so a dbpass left empty in the
        // page stays empty unless given.
        if (e.name.isEmpty() || (e.type == "submit" && e.name != "Submit"))
            continue;
        fields.append({e.name, values.value(e.name, e.value)});
    }
    return fields;
}

class GatewayTest : public ServerTest {
protected:
    void SetUp() override {
        // A skipped base setup leaves no servers, so the database is created only when the test
        // runs. Each test gets a fresh database with customers 1 and 2.
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        database = freshDatabase("gateway");
        TestConnection db = servers().connect(database);
        db.exec("CREATE TABLE kunden (nummer int(11), name varchar(40)) DEFAULT CHARSET=utf8mb4");
        db.exec("INSERT INTO kunden VALUES (1, 'Meier'), (2, 'Huber')");
    }

    QString scriptUrl(const QString& script = QStringLiteral("db_check.php")) const {
        return servers().httpUrl + "/module/db_check/" + script;
    }

    // Request text of the data manager: entry point, optional debug, connection values as they
    // are, a unique "xxl", the encoded SQL.
    QString request(const QString& mode, const QString& sql, bool debug = false) {
        // The seconds value is combined with the counter below, so no two requests of one test
        // share an "xxl".
        const qint64 seconds = QDateTime::currentSecsSinceEpoch() + 2209161600LL;
        // "sql_query" comes last, so cutting the address before it leaves every other parameter
        // intact, as WithoutSqlTheFormCarriesTheRequest relies on.
        return scriptUrl() + '?' + mode + (debug ? "&debug=1" : "") + connection() +
               QStringLiteral("&xxl=%1_%2").arg(++counter).arg(seconds) +
               "&sql_query=" + urlEncode(sql);
    }

    QString connection(const QString& password = {}) const {
        // Values are appended without encoding. An explicit password replaces the server's, which
        // lets tests send a wrong one.
        return "&dbhost=" + servers().dbHostPort() + "&dbname=" + database +
               "&dbuser=" + servers().dbUser +
               "&dbpass=" + (password.isEmpty() ? servers().dbPassword : password);
    }

    // "show=2" asks for rows; "insert=1" below runs a statement and answers its row count.
    QStringList query(const QString& sql) { return payload(httpGet(request("show=2", sql))); }
    QStringList statement(const QString& sql) { return payload(httpGet(request("insert=1", sql))); }

    QString database;
    int counter = 0;
};

TEST_F(GatewayTest, QueryAnswersATypeBlockAndOneBlockPerRow) {
    const HttpReply reply =
        httpGet(request("show=2", "SELECT nummer, name FROM kunden ORDER BY nummer"));
    EXPECT_EQ(reply.status, 200) << reply.error.toStdString();
    // One type block follows "+++datatype+++", then one "+++newline+++" and one block per row, in
    // ORDER BY order.
    EXPECT_EQ(payload(reply),
              QStringList({"+++datatype+++", "###nummer:int+11#", "###name:string+40#",
                           "+++newline+++", "###nummer:1#", "###name:Meier#", "+++newline+++",
                           "###nummer:2#", "###name:Huber#"}));
}

TEST_F(GatewayTest, TypeTextsFollowTheColumnTypes) {
    struct Case {
        const char* definition;
        const char* type;
    };
    const Case cases[] = {
        {"int(11)", "int+11"},
        {"smallint(6)", "int+6"},
        {"bigint(20)", "int+20"},
        {"tinyint(1)", "int+1"},
        {"varchar(40)", "string+40"},
        {"char(3) CHARACTER SET latin1", "string+3"},
        {"double", "real+22"},
        {"decimal(10,2)", "real+12"},
        {"date", "date+10"},
        {"datetime", "datetime+19"},
        {"timestamp NULL", "timestamp+19"},
        {"time", "time+10"},
        {"text", "blob+65535"},
        {"mediumtext", "blob+16777215"},
        {"blob", "blob+65535"},
    };
    QStringList columns;
    QStringList expected = {"+++datatype+++"};
    int i = 0;
    for (const Case& c : cases) {
        // Columns are named c1, c2, … in case order, so the expected type block lists them in
        // definition order.
        columns.append(QStringLiteral("c%1 %2").arg(++i).arg(QString::fromLatin1(c.definition)));
        expected.append(QStringLiteral("###c%1:%2#").arg(i).arg(QString::fromLatin1(c.type)));
    }
    servers().connect(database).exec("CREATE TABLE typen (" + columns.join(", ") +
                                     ") DEFAULT CHARSET=utf8mb4");
    // No rows: the answer is the type block alone.
    EXPECT_EQ(query("SELECT * FROM typen"), expected);
}

TEST_F(GatewayTest, ValuesTravelUnchangedExceptTheRecordEnd) {
    TestConnection db = servers().connect(database);
    db.exec("CREATE TABLE texte (id int(11), txt text) DEFAULT CHARSET=utf8mb4");
    // The doubled backslashes reach SQL as \r\n inside the literal, which the database stores as
    // carriage return and line feed.
    db.exec("INSERT INTO texte VALUES (1, NULL), (2, ''), (3, 'Müller: «Grüße»'), "
            "(4, 'Nr. #1'), (5, 'a<b>&c'), (6, 'Zeile 1\\r\\nZeile 2')");
    const HttpReply reply = httpGet(request("show=2", "SELECT txt FROM texte ORDER BY id"));
    // NULL and the empty string both arrive as an empty value. "#" is sent as "&num;" so it cannot
    // end the record early. Row 6 is cut by payload at its line break, so the raw text is checked
    // below.
    EXPECT_EQ(payload(reply), QStringList({"+++datatype+++", "###txt:blob+65535#", "+++newline+++",
                                           "###txt:#", "+++newline+++", "###txt:#", "+++newline+++",
                                           QStringLiteral("###txt:Müller: «Grüße»#"),
                                           "+++newline+++", "###txt:Nr. &num;1#", "+++newline+++",
                                           "###txt:a<b>&c#", "+++newline+++", "###txt:Zeile 1"}));
    EXPECT_TRUE(reply.text().contains("###txt:Zeile 1\r\nZeile 2#"));
}

TEST_F(GatewayTest, StatementAnswersRowCountAndErrorZero) {
    // Customers 1 and 2 match "nummer<3", so 2 rows change. The DELETE matches none and still
    // reports error 0.
    EXPECT_EQ(statement("UPDATE kunden SET name='Schulz' WHERE nummer<3"),
              QStringList({"###row_count:2#", "###error:0#"}));
    EXPECT_EQ(statement("DELETE FROM kunden WHERE nummer=5"),
              QStringList({"###row_count:0#", "###error:0#"}));
    EXPECT_EQ(servers()
                  .connect(database)
                  .value("SELECT COUNT(*) FROM kunden WHERE name='Schulz'")
                  .toInt(),
              2);
}

TEST_F(GatewayTest, FailuresAnswerTheMysqlErrorNumber) {
    struct Case {
        const char* mode;
        const char* sql;
        QStringList answer;
    };
    const Case cases[] = {
        {"insert=1", "INSERT INTO fehlt VALUES (1)", {"###row_count:0#", "###error:1146#"}},
        {"insert=1",
         "INSERT INTO kunden (nummer) VALUES ('x')",
         {"###row_count:0#", "###error:1366#"}},
        {"insert=1", "UPDAT kunden SET name=''", {"###row_count:0#", "###error:1064#"}},
        // A failing query has no blocks: the error record is the whole answer.
        {"show=2", "SELEC 1", {"###error:1064#"}},
        {"show=2", "SELECT * FROM fehlt", {"###error:1146#"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(payload(httpGet(request(c.mode, c.sql))), c.answer) << c.sql;
}

TEST_F(GatewayTest, ConnectionFailuresAnswerTheirErrorNumber) {
    // The SQL is written already encoded, and "xxl" is fixed because request() is not used here.
    const QString select = "&xxl=1&sql_query=SELECT%201";
    EXPECT_EQ(payload(httpGet(scriptUrl() + "?show=2" + connection("falsch") + select)),
              QStringList({"###error:1045#"}));
    EXPECT_EQ(payload(httpGet(scriptUrl() + "?insert=1&dbhost=" + servers().dbHostPort() +
                              "&dbname=gibt_es_nicht&dbuser=" + servers().dbUser +
                              "&dbpass=" + servers().dbPassword + select)),
              QStringList({"###row_count:0#", "###error:1049#"}));
    // Port 1 of the loopback: nothing listens there.
    EXPECT_EQ(payload(httpGet(scriptUrl() +
                              "?show=2&dbhost=127.0.0.1:1&dbname=x&dbuser=x&dbpass=x" + select)),
              QStringList({"###error:2002#"}));
}

// The server is "host" or "host:port": a socket path would log in locally, where the
// database's accounts may trust the user the web server runs as.
TEST_F(GatewayTest, HostIsAHostOrHostAndPortOnly) {
    const auto ask = [&](const QString& host, const QString& user, const QString& password) {
        // The address is built by hand so the host can carry characters that connection() would
        // send unencoded.
        return payload(
            httpGet(scriptUrl() + "?show=2&dbhost=" + urlEncode(host) + "&dbname=" + database +
                    "&dbuser=" + user + "&dbpass=" + password +
                    "&xxl=1&sql_query=" + urlEncode("SELECT COUNT(*) AS n FROM kunden")));
    };
    const QStringList refused{"###error:2005#"};
    // Socket paths in three spellings, a host with a path, an empty host, a bare colon and a space
    // are each answered with the same refusal. This holds for the regular user and for root
    // without a password.
    for (const QString& host : {"localhost:" + servers().dbSocket, servers().dbSocket,
                                ":" + servers().dbSocket, servers().dbHostPort() + "/x", QString(),
                                QStringLiteral("127.0.0.1:"), QStringLiteral("a b")}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(ask(host, servers().dbUser, servers().dbPassword), refused);
        EXPECT_EQ(ask(host, "root", QString()), refused);
    }
    EXPECT_EQ(ask(servers().dbHostPort(), servers().dbUser, servers().dbPassword),
              QStringList({"+++datatype+++", "###n:int+21#", "+++newline+++", "###n:2#"}));
    // Root has a password on every path.
    EXPECT_EQ(ask(servers().dbHostPort(), "root", QString()), QStringList({"###error:1045#"}));
}

TEST_F(GatewayTest, EncodedSqlArrivesAsTheDataManagerMeantIt) {
    struct Case {
        QString literal; // SQL expression as the data manager writes it
        QString stored;
    };
    const QList<Case> cases = {
        {"'Tee & Co'", "Tee & Co"},
        {"'100 % Bio'", "100 % Bio"},
        {"'a+b=c'", "a+b=c"},
        {"'Nr. #1'", "Nr. #1"},
        {"'O''Brien'", "O'Brien"},
        {"'C:\\\\Temp'", "C:\\Temp"},
        {"'Sie sagte \"ja\"'", "Sie sagte \"ja\""},
        {"CONCAT('a',CHAR(34),'b')", "a\"b"},
        {QStringLiteral("'Grüße aus Köln'"), QStringLiteral("Grüße aus Köln")},
        // The acute accent and the grave accent are rewritten on the way.
        {QStringLiteral("'Caf\u00b4e'"), "Caf&acute;e"},
        {"'O``Brien'", "O'Brien"},
    };
    servers().connect(database).exec(
        "CREATE TABLE texte (id int(11), txt text) DEFAULT CHARSET=utf8mb4");
    for (int i = 0; i < cases.size(); ++i) {
        // Each case inserts its own row with id i, and the stored text is then read back directly
        // from the database.
        EXPECT_EQ(
            statement(
                QStringLiteral("INSERT INTO texte VALUES (%1, %2)").arg(i).arg(cases[i].literal)),
            QStringList({"###row_count:1#", "###error:0#"}))
            << cases[i].literal.toStdString();
    }
    TestConnection db = servers().connect(database);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(db.value(QStringLiteral("SELECT txt FROM texte WHERE id=%1").arg(i)).toString(),
                  cases[i].stored);
}

TEST_F(GatewayTest, DebugAddsReadableDiagnosticsWithoutThePassword) {
    // The "<script>" literal checks that the debug page shows the SQL escaped.
    const QString sql = "SELECT name FROM kunden WHERE name<>'<script>' ORDER BY nummer";
    const HttpReply plain = httpGet(request("show=2", sql));
    const HttpReply debug = httpGet(request("show=2", sql, true));
    const QString page = debug.text();
    EXPECT_TRUE(page.contains("Skript: db_check.php")) << page.toStdString();
    EXPECT_TRUE(page.contains("Spalten: 1, Zeilen: 2")) << page.toStdString();
    EXPECT_TRUE(page.contains("dbname=" + database)) << page.toStdString();
    EXPECT_TRUE(page.contains("&lt;script&gt;")) << page.toStdString();
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_FALSE(page.contains(servers().dbPassword));
    // Any diagnostic line starting with "###" or "+++" would show up here as an extra record.
    EXPECT_EQ(payload(debug), payload(plain));

    // The value '#+++#' checks that diagnostics of a failing statement add no records either. The
    // request is sent once for the page text and once for the payload.
    const QString failing =
        httpGet(request("insert=1", "INSERT INTO fehlt VALUES ('#+++#')", true)).text();
    EXPECT_TRUE(failing.contains("Fehler 1146")) << failing.toStdString();
    EXPECT_EQ(payload(httpGet(request("insert=1", "INSERT INTO fehlt VALUES ('#+++#')", true))),
              QStringList({"###row_count:0#", "###error:1146#"}));
}

TEST_F(GatewayTest, WithoutSqlTheFormCarriesTheRequest) {
    // The address cut before "&sql_query": the page offers the form "form1".
    const HttpReply page = httpGet(scriptUrl() + "?show=2" + connection() + "&xxl=4_123");
    const Form form = parseForm(page.text());
    EXPECT_EQ(form.name, "form1");
    EXPECT_EQ(form.method.toLower(), "post");
    EXPECT_EQ(form.action, "db_check.php");
    ASSERT_GE(form.elements.size(), 2);
    const QStringList named = {"dbhost", "dbname", "dbuser",    "dbpass", "debug",
                               "insert", "show",   "sql_query", "Submit"};
    // names.mid(1) below leaves out the first element, so the named fields are looked for only
    // after it.
    EXPECT_FALSE(named.contains(form.elements.first().name)) << "the first element is never filled";
    QStringList names;
    for (const FormElement& e : form.elements)
        names.append(e.name);
    for (const QString& n : named)
        EXPECT_TRUE(names.mid(1).contains(n)) << n.toStdString();

    // The password is never written back into the page; the other values are.
    for (const FormElement& e : form.elements) {
        if (e.name == "dbpass") {
            EXPECT_TRUE(e.value.isEmpty());
        }
        if (e.name == "dbhost") {
            EXPECT_EQ(e.value, servers().dbHostPort());
        }
    }
    EXPECT_FALSE(page.text().contains(servers().dbPassword));

    // A query held back: "sql_query" and the password are filled and "Submit" pressed.
    const QString sql =
        "SELECT nummer FROM kunden WHERE name IN ('" + QString(1200, u'x') + "', 'Huber')";
    const HttpReply answer =
        httpPost(servers().httpUrl + "/module/db_check/" + form.action,
                 filledForm(form, {{"sql_query", sql}, {"dbpass", servers().dbPassword}}));
    EXPECT_EQ(payload(answer), QStringList({"+++datatype+++", "###nummer:int+11#", "+++newline+++",
                                            "###nummer:2#"}));

    // A statement held back, its text unencoded: the acute accent arrives unchanged.
    const Form statementForm =
        parseForm(httpGet(scriptUrl() + "?insert=1" + connection() + "&xxl=5").text());
    // Here the text passes through httpPost's percent-encoding only, not urlEncode. So the acute
    // accent, "&" and "+" are stored unchanged, unlike on the GET path, where the accent arrives
    // as "&acute;".
    const HttpReply done = httpPost(
        servers().httpUrl + "/module/db_check/" + statementForm.action,
        filledForm(statementForm,
                   {{"sql_query",
                     QStringLiteral("UPDATE kunden SET name='Caf\u00b4e & +' WHERE nummer=1")},
                    {"dbpass", servers().dbPassword}}));
    EXPECT_EQ(payload(done), QStringList({"###row_count:1#", "###error:0#"}));
    EXPECT_EQ(
        servers().connect(database).value("SELECT name FROM kunden WHERE nummer=1").toString(),
        QStringLiteral("Caf\u00b4e & +"));
}

TEST_F(GatewayTest, GlobalsOffReadsEveryValueFromTheForm) {
    // Values in the address are not read: the script answers the form and runs nothing.
    const HttpReply page = httpGet(scriptUrl("db_check2.php") + "?insert=1" + connection() +
                                   "&xxl=1&sql_query=" + urlEncode("DELETE FROM kunden"));
    const Form form = parseForm(page.text());
    EXPECT_EQ(form.name, "form1");
    EXPECT_EQ(form.action, "db_check2.php");
    // No records: the DELETE in the address was not run, as the row count below confirms.
    EXPECT_TRUE(payload(page).isEmpty());
    for (const FormElement& e : form.elements) {
        if (e.name == "dbhost" || e.name == "dbpass" || e.name == "sql_query") {
            EXPECT_TRUE(e.value.isEmpty()) << e.name.toStdString();
        }
    }
    TestConnection db = servers().connect(database);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM kunden").toInt(), 2);

    // The data manager fills every field; "show" is "2" also for statements, "insert" "1".
    QHash<QString, QString> values = {{"dbhost", servers().dbHostPort()},
                                      {"dbname", database},
                                      {"dbuser", servers().dbUser},
                                      {"dbpass", servers().dbPassword},
                                      {"show", "2"},
                                      {"insert", "1"},
                                      {"sql_query", "DELETE FROM kunden WHERE nummer=2"}};
    const QString target = servers().httpUrl + "/module/db_check/" + form.action;
    // Every field, including "show", is filled by hand because this script reads nothing from the
    // address.
    EXPECT_EQ(payload(httpPost(target, filledForm(form, values))),
              QStringList({"###row_count:1#", "###error:0#"}));
    // Clearing "insert" turns the same form into a query. After the DELETE of customer 2, only
    // Meier remains.
    values["insert"] = QString();
    values["sql_query"] = "SELECT name FROM kunden";
    EXPECT_EQ(
        payload(httpPost(target, filledForm(form, values))),
        QStringList({"+++datatype+++", "###name:string+40#", "+++newline+++", "###name:Meier#"}));
}

} // namespace
