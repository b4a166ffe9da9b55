#include "core/TextEncoding.h"
#include "support/ShopDbTest.h"
#include "transfer/ValueConversion.h"

#include <random>

namespace {

// Random texts from Windows-1252 with the characters that matter to SQL and to the shop
// text rule over-represented.
QString randomText(std::mt19937& random) {
    static const QStringList pieces = {"'",
                                       "\"",
                                       "\\",
                                       "`",
                                       "\r\n",
                                       "\n",
                                       "\r",
                                       "<HTML>",
                                       "</html>",
                                       "<br>",
                                       QString(QChar(0)),
                                       QString(QChar(0x00B4)),
                                       "%",
                                       "#",
                                       "&",
                                       "+",
                                       " ",
                                       ";",
                                       "--",
                                       "/*"};
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> piece(0, int(pieces.size()) - 1);
    QString text;
    for (int i = length(random); i > 0; --i) {
        if (kind(random) == 0)
            text += pieces[piece(random)];
        else
            text += TextEncoding::fromWindows1252(QByteArray(1, char(byte(random))));
    }
    return text;
}

// What a text written through the shop literal arrives as: the shop text rule with its SQL
// doubling of apostrophes undone; empty text is NULL.
QString arrives(const QString& text, bool replaceAcute) {
    QString shop = Text_HTML(text).replace(QLatin1String("''"), QLatin1String("'"));
    if (replaceAcute)
        shop.replace(QString(QChar(0x00B4)), QLatin1String("&acute;"));
    return shop;
}

class ShopLiteralTest : public ShopDbTest {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        if (IsSkipped())
            return;
        servers()
            .connect(ctx->settings.SQL_Data)
            .exec("CREATE TABLE texte (id INT PRIMARY KEY, t TEXT, pad TEXT) "
                  "DEFAULT CHARSET utf8mb4");
    }

    // Writes count random texts and compares what the table holds with what should arrive;
    // padding makes every statement at least that long.
    void roundTrip(int count, int firstId, int padding = 0) {
        std::mt19937 random(4711 + firstId);
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            const QString text = randomText(random);
            expected.append(text.isEmpty() ? QString() : arrives(text, true));
            // One substitution for all: a text may hold "%2" itself.
            const QString sql =
                QStringLiteral("INSERT INTO texte (id, t, pad) VALUES (%1, %2, '%3')")
                    .arg(QString::number(firstId + i),
                         ShopTextLiteral(text, executor->backslashMode()), QString(padding, u'p'));
            ASSERT_EQ(executor->SQLExec(sql), 0) << sql.toStdString();
        }
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        QSqlQuery q = db.exec(QStringLiteral("SELECT t FROM texte WHERE id >= %1 AND id < %2 "
                                             "ORDER BY id")
                                  .arg(firstId)
                                  .arg(firstId + count));
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.isNull(0) ? QString() : q.value(0).toString(), expected[i]) << i;
        }
        EXPECT_TRUE(ctx->errorList.isEmpty()) << ctx->errorList.lines().join("\n").toStdString();
    }
};

} // namespace

TEST_F(ShopLiteralTest, RandomTextsArriveAsTheShopTextRuleSaysDirectly) {
    ctx->settings.SQL_Server = "MySQL";
    roundTrip(3000, 0);
}

TEST_F(ShopLiteralTest, RandomTextsArriveAsTheShopTextRuleSaysThroughTheGateway) {
    ctx->settings.SQL_Server = "HTML-Verbindung";
    roundTrip(300, 10000); // short requests: the statement travels in the address
}

// Statements held back for the gateway's form, and every statement with "Globals Off", store
// what the same statement stores in the address and directly.
TEST_F(ShopLiteralTest, LongStatementsThroughTheGatewaysFormArriveAlike) {
    ctx->settings.SQL_Server = "HTML-Verbindung";
    roundTrip(200, 30000, 1000);
    ctx->settings.SQL_Global = "2";
    roundTrip(100, 40000);
}

TEST_F(ShopLiteralTest, ServersWithoutBackslashEscapesGetPlainLiterals) {
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    db.exec("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    std::mt19937 random(99);
    for (int i = 0; i < 500; ++i) {
        const QString text = randomText(random);
        db.exec(QStringLiteral("INSERT INTO texte (id, t) VALUES (%1, %2)")
                    .arg(20000 + i)
                    .arg(ShopTextLiteral(text, BackslashMode::Plain)));
        const QVariant back =
            db.value(QStringLiteral("SELECT t FROM texte WHERE id=%1").arg(20000 + i));
        EXPECT_EQ(back.isNull() ? QString() : back.toString(),
                  text.isEmpty() ? QString() : arrives(text, false));
    }
}
