#include "shopdb/HtmlForm.h"
#include "shopdb/webproto.h"
#include "support/MemoryBound.h"

#include <gtest/gtest.h>

namespace {

QList<QStringList> cellsOf(const GatewayResult& r) {
    QList<QStringList> cells;
    for (int c = 0; c < r.columnCount(); ++c)
        cells.append(r.columnTexts(c));
    return cells;
}

} // namespace

TEST(UrlEncode, ReplacesInFixedOrder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"delete from counter where adressid=5", "delete%20from%20counter%20where%20adressid=5"},
        {"100%", "100%25"},
        {"a´b", "a%26acute;b"},
        {"`x` \"y\" & #z +1", "%60x%60%20%22y%22%20%26%20%23z%20%2B1"},
        {"O'Neill=ä?", "O'Neill=ä?"},
        {"%20", "%2520"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(GatewayRequest, ParameterOrderAndCompletion) {
    GatewayConnection c{"http://shop.de", "localhost", "shopdb", "web1", "p&ss#1", ""};
    const QString statement =
        BuildGatewayRequest(c, true, false, "delete from counter where adressid=5");
    EXPECT_EQ(statement, "http://shop.de/module/db_check/db_check.php?insert=1&dbhost=localhost"
                         "&dbname=shopdb&dbuser=web1&dbpass=p%26ss%231"
                         "&sql_query=delete from counter where adressid=5");
    EXPECT_EQ(CompleteGatewayRequest(statement, 17, 3912345678),
              "http://shop.de/module/db_check/db_check.php?insert=1&dbhost=localhost"
              "&dbname=shopdb&dbuser=web1&dbpass=p%26ss%231&xxl=17_3912345678"
              "&sql_query=delete%20from%20counter%20where%20adressid=5");
    c.globals = "2";
    EXPECT_EQ(BuildGatewayRequest(c, false, true, "SELECT 1"),
              "http://shop.de/module/db_check/db_check2.php?show=2&debug=1&dbhost=localhost"
              "&dbname=shopdb&dbuser=web1&dbpass=p%26ss%231&sql_query=SELECT 1");
    EXPECT_EQ(CompleteGatewayRequest("http://shop.de/x.php?a=1", 4, 99),
              "http://shop.de/x.php?a=1&xxl=4");
    EXPECT_EQ(MaskPassword(statement).indexOf("p%26ss"), -1);
    EXPECT_TRUE(MaskPassword(statement).contains("&dbpass=*****&sql_query="));
}

TEST(GatewayAnswer, WorkedExamples) {
    GatewayResult r;
    int rows = -1;
    EXPECT_EQ(ParseQueryAnswer("+++datatype+++\n###nummer:int+11#\n###name:string+40#\n"
                               "+++newline+++\n###nummer:1#\n###name:Meier#\n+++newline+++\n"
                               "###nummer:2#\n###name:Huber#",
                               r, rows),
              0);
    EXPECT_EQ(r.names, (QStringList{"nummer", "name"}));
    EXPECT_EQ(r.types, (QStringList{"int+11", "string+40"}));
    EXPECT_EQ(cellsOf(r), (QList<QStringList>{{"1", "2"}, {"Meier", "Huber"}}));
    EXPECT_EQ(rows, 2);

    EXPECT_EQ(ParseQueryAnswer("###error:1064#", r, rows), 1064);
    EXPECT_EQ(r.names, QStringList{"error"});
    EXPECT_EQ(cellsOf(r), (QList<QStringList>{{"1064"}}));
    EXPECT_EQ(rows, 1);
}

TEST(GatewayAnswer, BlocksAndColumns) {
    const struct {
        const char* answer;
        int code;
        int rows;
        QStringList names;
        QList<QStringList> cells;
    } cases[] = {
        // An error record before the first marker is ignored; inside a block it counts.
        {"###error:1146#<br>+++newline+++<br>###a:1#", 0, 1, {"a"}, {{"1"}}},
        {"+++newline+++<br>###a:1# ###error:1054#", 1054, 1, {"a", "error"}, {{"1"}, {"1054"}}},
        // Only a type block: columns, no rows.
        {"<html>+++datatype+++\n###id:int+11#\n###t:string+5#\n</html>",
         0,
         0,
         {"id", "t"},
         {{}, {}}},
        // A column missing in a row, a column first seen later.
        {"+++newline+++\n###a:1#\n###b:x#\n+++newline+++\n###a:2#\n+++newline+++\n###c:z#\n",
         0,
         3,
         {"a", "b", "c"},
         {{"1", "2", ""}, {"x", "", ""}, {"", "", "z"}}},
        // Values keep ":" and line breaks; names are trimmed; a later record overwrites.
        {"+++newline+++\n###  t :a:b\r\nc# ###t:d:e#", 0, 1, {"t"}, {{"d:e"}}},
        // A "#" travels as "&num;" in names and values.
        {"+++newline+++\n###Nr&num;:Nr. &num;1 &amp;num;#", 0, 1, {"Nr#"}, {{"Nr. #1 &amp;num;"}}},
        // A marker at the end followed by closing tags: an empty row.
        {"+++newline+++\n###a:1#\n+++newline+++\n</body></html>", 0, 2, {"a"}, {{"1", ""}}},
        // Nothing recognisable.
        {"<html>Fehler</html>", -10, 0, {}, {}},
        {"+++newline+++", 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        GatewayResult r;
        int rows = -1;
        EXPECT_EQ(ParseQueryAnswer(QString::fromUtf8(c.answer), r, rows), c.code) << c.answer;
        EXPECT_EQ(rows, c.rows) << c.answer;
        EXPECT_EQ(r.names, c.names) << c.answer;
        EXPECT_EQ(cellsOf(r), c.cells) << c.answer;
        EXPECT_EQ(r.types.size(), r.names.size());
    }
}

TEST(GatewayAnswer, StatementAnswers) {
    const struct {
        const char* answer;
        int code;
        int rows;
    } cases[] = {
        {"###row_count:3#<br>###error:0#", 0, 3},
        {"###ROW_COUNT:1#<br>###Error:1062#", 1062, 1},
        {"###error:1064#", 1064, 0},
        {"<html>500</html>", -10, 0},
        {"", -10, 0},
    };
    for (const auto& c : cases) {
        int rows = -1;
        EXPECT_EQ(ParseExecAnswer(c.answer, rows), c.code) << c.answer;
        EXPECT_EQ(rows, c.rows) << c.answer;
    }
    // A count of 0 is an answer; a gateway that sends none leaves the count unknown.
    for (const auto& [answer, given] :
         {std::pair{"###row_count:0#<br>###error:0#", true}, std::pair{"###error:0#", false}}) {
        int rows = -1;
        bool rowCountGiven = !given;
        EXPECT_EQ(ParseExecAnswer(answer, rows, &rowCountGiven), 0) << answer;
        EXPECT_EQ(rowCountGiven, given) << answer;
    }
}

// Answer pages are read from their bytes, as their lines would be: UTF-8 or, where that is not
// valid, Windows-1252; a last line break ends the last line.
TEST(GatewayAnswer, PagesAreReadFromTheirBytes) {
    const struct {
        QByteArray page;
        int rows;
        QStringList names;
        QList<QStringList> cells;
    } cases[] = {
        {"\xEF\xBB\xBF+++newline+++<br>\n###name:M\xC3\xBCller#<br>\n",
         1,
         {"name"},
         {{QString::fromUtf8("M\xC3\xBCller")}}},
        {"+++newline+++\n###name:M\xFCller \x80#\n",
         1,
         {"name"},
         {{QString::fromUtf8("M\xC3\xBCller \xE2\x82\xAC")}}},
        // A marker on the last line starts no row.
        {"+++newline+++\n###a:1#\n+++newline+++\n", 1, {"a"}, {{"1"}}},
        {"+++newline+++\n###a:x<br>y\nz\r#\r\n", 1, {"a"}, {{"x\r\ny\r\nz\r\n"}}},
    };
    for (const auto& c : cases) {
        GatewayResult r;
        int rows = -1;
        EXPECT_EQ(ParseQueryPage(c.page, r, rows), 0) << c.page.toStdString();
        EXPECT_EQ(rows, c.rows) << c.page.toStdString();
        EXPECT_EQ(r.names, c.names) << c.page.toStdString();
        EXPECT_EQ(cellsOf(r), c.cells) << c.page.toStdString();
    }
    int rows = -1;
    EXPECT_EQ(ParseExecPage("<p>###row_count:3#<br>###error:1062#</p>\r\n", rows), 1062);
    EXPECT_EQ(rows, 3);
}

#include "shopdb/HtmlForm.h"

TEST(HtmlForm, ReadsFormLikeABrowser) {
    const QByteArray page =
        "<html><body><form name=\"other\"><input name=\"x\"></form>"
        "<form name=\"form1\" method=\"POST\" action=\"db_check.php?p=1\">"
        "<input type=\"hidden\" name=\"marker\" value=\"1\">"
        "<table><tr><td><input name=\"dbhost\" value=\"h\"></td></tr></table>"
        "<input type=password name=dbpass>"
        "<textarea name=\"sql_query\">\nSELECT 1</textarea>"
        "<input type=\"checkbox\" name=\"c\" value=\"v\">"
        "<select name=\"s\"><option>a</option><option selected value=\"b\">B</option></select>"
        "<input type=\"submit\" name=\"Submit\" value=\"Senden\">"
        "<button name=\"b\" value=\"x\">B</button>"
        "</form></body></html>";
    const std::optional<HtmlForm> form = FindHtmlForm(page, "form1");
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->method, "post");
    EXPECT_EQ(form->target(QUrl("http://127.0.0.1:8080/module/db_check/db_check.php?show=2")),
              QUrl("http://127.0.0.1:8080/module/db_check/db_check.php?p=1"));
    QStringList names;
    for (const HtmlFormElement& e : form->elements)
        names.append(e.name);
    EXPECT_EQ(names,
              (QStringList{"marker", "dbhost", "dbpass", "sql_query", "c", "s", "Submit", "b"}));
    EXPECT_EQ(form->elements[3].value, "SELECT 1");
    EXPECT_FALSE(form->elements[4].isTextEditable());
    EXPECT_TRUE(form->elements[6].isSubmit());

    HtmlForm filled = *form;
    // Line breaks of every kind go byte for byte, not as a browser's CR LF.
    filled.elements[3].value = "SELECT 'a&b' + 1\n\r\r\n´";
    EXPECT_EQ(filled.encode(6),
              "marker=1&dbhost=h&dbpass=&sql_query=SELECT+%27a%26b%27+%2B+1%0A%0D%0D%0A%C2%B4"
              "&s=b&Submit=Senden");
    EXPECT_FALSE(FindHtmlForm(page, "Form1").has_value());
    EXPECT_FALSE(FindHtmlForm("<html><body>kaputt", "form1").has_value());
}

// Every row naming a column of its own: the result keeps the cells the answer holds, not
// rows times columns.
TEST(GatewayAnswer, SparseAnswerTakesMemoryInProportion) {
    QString answer;
    const int count = 8000;
    for (int i = 0; i < count; ++i)
        answer += QStringLiteral("+++newline+++<br>\n###c%1:v#<br>\n").arg(i);
    EXPECT_TRUE(RunsWithinMemory(96, [&] {
        GatewayResult r;
        int rows = 0;
        return ParseQueryAnswer(answer, r, rows) == 0 && rows == count &&
               r.columnCount() == count && r.cell(count - 1, count - 1) == "v" &&
               r.cell(0, 1).isEmpty();
    }));
}

// A page nested without end does not cost memory or time out of proportion; it is not read.
TEST(HtmlForm, DeepNestingIsBounded) {
    const QByteArray form = "<form name=\"form1\"><input name=\"a\" value=\"1\"></form>";
    EXPECT_TRUE(RunsWithinMemory(96, [&] {
        return !FindHtmlForm(QByteArray(100 * 1024 / 5, 'x').replace("x", "<div>") + form, "form1")
                    .has_value();
    }));
    // Nesting a page can have is read: a thousand levels, many unclosed paragraphs and list
    // items, void elements.
    const QByteArray deep = QByteArray("<div>").repeated(1000) + form;
    const QByteArray flat = QByteArray("<p>x<li>y<br><img src=a>").repeated(5000) + form;
    for (const QByteArray& page : {deep, flat}) {
        const auto found = FindHtmlForm(page, "form1");
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->elements.size(), 1);
        EXPECT_EQ(found->elements[0].value, "1");
    }
}

// Formatting left open before many paragraphs makes the parser re-create it in each of them:
// such a page is refused with its reason, within memory in proportion to it; one open
// formatting element around a long page is read.
TEST(HtmlForm, FormattingLeftOpenIsBounded) {
    const QByteArray form = "<form name=\"form1\"><input name=\"a\" value=\"1\"></form>";
    QByteArray open;
    for (int i = 0; i < 2000; ++i)
        open += "<b id=" + QByteArray::number(i) + ">";
    const QByteArray costly = open + QByteArray("<p>x").repeated(5000) + form;
    EXPECT_TRUE(RunsWithinMemory(96, [&] {
        QString why;
        return !FindHtmlForm(costly, "form1", &why).has_value() && why.contains("Formatierungen") &&
               why.contains(QString::number(costly.size()));
    }));
    const QByteArray bold = "<b>" + QByteArray("<p>Text <i>kursiv</i>").repeated(20000) + form;
    const auto found = FindHtmlForm(bold, "form1");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->elements[0].value, "1");
}
