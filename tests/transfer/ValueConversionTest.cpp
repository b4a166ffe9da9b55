/*
 * Checks the transfer's value conversions one at a time: shop text and SQL literals, limits and
 * booleans, picture file lookup, RTF conversion, VAT and prices, and data set helpers. Each test
 * builds its input in memory or in a temporary folder and compares the result with a fixed text.
 * The case tables print the input that failed. The VAT and price tests share the one-row rate
 * table that fillVat builds.
 */
#include "transfer/ValueConversion.h"
#include "transfer/catalogue/PictureFiles.h"

#include "core/Settings.h"
#include "support/MemoryBound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Outside an <HTML>...</HTML> block, CRLF becomes <br>, a single quote is doubled and a double
// quote becomes four single quotes. Inside the block, the markers are dropped, CRLF stays and
// either quote becomes two single quotes. A lone closing marker, a CRLF right after <br> and a
// lone LF are left as they are.
TEST(Text_HTML, ShopTextRule) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Zeile 1\r\nO'Neill", "Zeile 1<br>O''Neill"},
        {"schon<br>\r\nda", "schon<br>\r\nda"},
        {"Zoll \"breit\"", "Zoll ''''breit''''"},
        {"nur </HTML> Ende", "nur </HTML> Ende"},
        {"a\r\nb<html><a href=\"x\">it's</a>\r\n</HTML>c'\r\nd",
         "a<br>b<a href=''x''>it''s</a>\r\nc''<br>d"},
        {"<HTML><b>\"x\"</b>", "<b>''x''</b>"},
        {"Lone\nLF", "Lone\nLF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text_HTML(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// An empty value is NULL either way, while a blank value is NULL only when numeric. A numeric
// value that parses is written bare, with its decimal comma turned into a point (12,5 -> 12.5).
// One that does not parse is quoted like text, so it stays one literal. Escapes mode doubles
// backslashes and Plain mode keeps them.
TEST(ShopLiteral, TextsNumbersAndNull) {
    const struct {
        const char* value;
        bool numeric;
        BackslashMode mode;
        const char* literal;
    } cases[] = {
        {"", false, BackslashMode::Escapes, "NULL"},
        {"", true, BackslashMode::Escapes, "NULL"},
        {"   ", true, BackslashMode::Escapes, "NULL"},
        {"   ", false, BackslashMode::Escapes, "'   '"},
        {"12,5", true, BackslashMode::Escapes, "12.5"},
        {"-3", true, BackslashMode::Escapes, "-3"},
        {"1e3", true, BackslashMode::Escapes, "1e3"},
        {"O'Neill", false, BackslashMode::Escapes, "'O''Neill'"},
        {"C:\\Bilder\\", false, BackslashMode::Escapes, "'C:\\\\Bilder\\\\'"},
        {"C:\\Bilder\\", false, BackslashMode::Plain, "'C:\\Bilder\\'"},
        {"a\\'); DROP TABLE artikel; --", false, BackslashMode::Escapes,
         "'a\\\\''); DROP TABLE artikel; --'"},
        {"1; DROP TABLE artikel", true, BackslashMode::Escapes, "'1; DROP TABLE artikel'"},
        {"1' OR '1'='1", true, BackslashMode::Escapes, "'1'' OR ''1''=''1'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShopLiteral(QString::fromUtf8(c.value), c.numeric, c.mode), c.literal) << c.value;
    // A NUL character is written as a backslash followed by 0.
    EXPECT_EQ(ShopTextLiteral(QString("a") + QChar(0) + "b"), QString("'a\\0b'"));
}

TEST(ValueConversion, LimitAndBooleanTexts) {
    Folders f;
    f.LimitKeyword = "LIMIT";
    // An offset of -1 leaves the offset out; from 0 on, the offset is written before the page
    // size.
    EXPECT_EQ(LimitText(f, -1, 30), "LIMIT 30");
    EXPECT_EQ(LimitText(f, 0, 30), "LIMIT 0,30");
    EXPECT_EQ(LimitText(f, 60, 30), "LIMIT 60,30");
    for (const char* yes : {"TRUE", "wahr", "1", "Ja", "yes"}) {
        EXPECT_EQ(BooleanText(yes, true), "1") << yes;
        EXPECT_EQ(BooleanText(yes, false), "TRUE") << yes;
    }
    // Anything else counts as no, even 2 or a yes-word with a leading space. The second argument
    // picks 1/0 over TRUE/FALSE.
    for (const char* no : {"FALSE", "0", "", "nein", "2", " ja"}) {
        EXPECT_EQ(BooleanText(no, true), "0") << no;
        EXPECT_EQ(BooleanText(no, false), "FALSE") << no;
    }
}

TEST(ValueConversion, PictureTargetAndProgramFiles) {
    QTemporaryDir dir;
    AppContext ctx(dir.filePath("reg.ini"));
    // InitFolders takes the temporary folder from SHOPMOD_HOME, which is unset right after so it
    // does not reach other tests.
    qputenv("SHOPMOD_HOME", dir.path().toUtf8());
    InitFolders(ctx);
    qunsetenv("SHOPMOD_HOME");
    QFile pic(dir.filePath(QString::fromUtf8("Grüne Äpfel.JPG")));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.close();

    // A URL is only trimmed. A name with no file behind it gives an empty text and adds nothing to
    // PictureList.
    EXPECT_EQ(PictureTarget(ctx, " http://bilder.de/a.jpg "), "http://bilder.de/a.jpg");
    EXPECT_EQ(PictureTarget(ctx, "fehlt.jpg"), "");
    EXPECT_TRUE(ctx.PictureList.isEmpty());
    const QString relative = QString::fromUtf8("Grüne Äpfel.JPG");
    // A found file, relative or absolute, is named under the picture web folder in lower case,
    // with the space and each non-ASCII letter turned into an underscore (Grüne Äpfel.JPG ->
    // gr_ne__pfel.jpg). It is listed once for both calls.
    EXPECT_EQ(PictureTarget(ctx, relative), "abilder/gr_ne__pfel.jpg");
    EXPECT_EQ(PictureTarget(ctx, pic.fileName()), "abilder/gr_ne__pfel.jpg");
    EXPECT_EQ(ctx.PictureList, QStringList{ctx.folders.ProgramDir + relative});
    EXPECT_EQ(FindProgramFile(ctx.folders, ""), "");
    EXPECT_EQ(FindProgramFile(ctx.folders, relative), ctx.folders.ProgramDir + relative);

    // Regular files only, and a relative name stays inside its folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/ordner.jpg"));
    QFile outside(dir.filePath("sub/draussen.jpg"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ctx.folders.ProgramDir = dir.filePath("sub/inner/");
    ASSERT_TRUE(QDir().mkpath(ctx.folders.ProgramDir));
    ctx.client.DataFolder = ctx.folders.ProgramDir;
    ctx.PictureList.clear();
    for (const char* name : {"../draussen.jpg", "x/../../draussen.jpg", "..\\draussen.jpg",
                             "../ordner.jpg", "../../../../../../../../etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindProgramFile(ctx.folders, name), "");
        EXPECT_EQ(PictureReference(ctx, name), "");
    }
    // Absolute paths are not held to the program folder: a directory is still refused, but a
    // regular file one level above is accepted.
    EXPECT_EQ(PictureTarget(ctx, dir.filePath("sub/ordner.jpg")), "");
    EXPECT_TRUE(ctx.PictureList.isEmpty());
    EXPECT_FALSE(ClimbsOutOfFolder("a/../b.jpg"));
    EXPECT_EQ(PictureTarget(ctx, dir.filePath("sub/draussen.jpg")), "abilder/draussen.jpg");
}

TEST(RtfToHtml, PlainTextWithReferencesAndHtml) {
    EXPECT_EQ(RtfToHtml("kein RTF {x}", 0, false), "kein RTF {x}");
    const QString rtf = "{\\rtf1\\ansi\\uc1 Preis \\u8364\\'80  [netto]\\par Zeile\\par}";
    EXPECT_EQ(RtfToHtml(rtf, 0, false), "Preis &#8364;  netto\r\nZeile");
    EXPECT_EQ(RtfToHtml("{\\rtf1 a \\u8364?b \\u228 ?c}", 0, false), "a &#8364;b äc");
    // An indent of 2 puts two spaces before each line, -1 keeps only the first line, and a true
    // last argument gives HTML paragraphs and bold.
    EXPECT_EQ(RtfToHtml(rtf, 2, false), "  Preis &#8364;  netto\r\n  Zeile");
    EXPECT_EQ(RtfToHtml(rtf, -1, false), "Preis &#8364;  netto");
    EXPECT_EQ(RtfToHtml("{\\rtf1\\b fett\\b0  [x]}", 0, true), "<p><b>fett</b> x</p>");
}

TEST(RtfToHtml, PlainTextOfDocumentsFromOtherWriters) {
    const struct {
        QString rtf;
        QString plain;
    } cases[] = {
        // \uc0 leaves no fallback to drop; \uc2 two, for its group only.
        {QString::fromUtf8("{\\rtf1\\ansi\\uc0 x\\u8804 abc br\\u244 nquios, \\u225 reas}"),
         QString::fromUtf8("x&#8804;abc brônquios, áreas")},
        {"{\\rtf1{\\uc2 a\\u8804\\'81\\'e0b}\\u8805?c}", "a&#8804;b&#8805;c"},
        // Binary data is not read as text, nor is what follows the document.
        {"{\\rtf1 A{\\pict\\bin7 \\u8804}}B}" + QString(QChar(0)), "AB"},
        // A Shift-JIS pair whose second byte is "{".
        {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 x;}}\\f0 \\'96\\'7b}",
         QString::fromUtf8("本")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToHtml(c.rtf, 0, false), c.plain) << c.rtf.toStdString();
}

#include "core/DataSet.h"

namespace {

// One "MWST.DB" row: rate 16 before 2007-01-01, 19 from then on, optionally 21 announced.
void fillVat(DataSet& vat, bool withAnnouncement, const QVariant& announced = QVariant()) {
    FieldDefs defs = {
        {"Datum", FieldType::Date}, {"MwST", FieldType::Float}, {"NMwST", FieldType::Float}};
    if (withAnnouncement)
        defs += {{"NEU_Datum", FieldType::Date}, {"NEU_MWST", FieldType::Float}};
    vat.setFieldDefs(defs);
    vat.createDataSet();
    QVariantList values = {QDate(2007, 1, 1), 16.0, 19.0};
    if (withAnnouncement)
        values += {announced, 21.0};
    vat.appendRecord(values);
    vat.first();
}

QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

} // namespace

// Before Datum the rate is MwST; from Datum on, or for an invalid date, it is NMwST. An
// announcement gives NEU_MWST from its date, an announcement with no date is ignored, and a table
// without Datum throws.
TEST(VatRate, ChangeDateAndAnnouncement) {
    DataSet plain(LocaleSettings::german());
    fillVat(plain, false);
    EXPECT_EQ(VatRate(plain, day(2006, 12, 31)), 16.0);
    EXPECT_EQ(VatRate(plain, day(2007, 1, 1)), 19.0);
    EXPECT_EQ(VatRate(plain, QDateTime()), 19.0);

    DataSet announced(LocaleSettings::german());
    fillVat(announced, true, QDate(2030, 7, 1));
    EXPECT_EQ(VatRate(announced, day(2006, 6, 1)), 16.0);
    EXPECT_EQ(VatRate(announced, day(2020, 1, 1)), 19.0);
    EXPECT_EQ(VatRate(announced, day(2030, 7, 1)), 21.0);

    DataSet blank(LocaleSettings::german());
    fillVat(blank, true);
    EXPECT_EQ(VatRate(blank, day(2040, 1, 1)), 19.0);

    DataSet broken(LocaleSettings::german());
    broken.setFieldDefs({{"MwST", FieldType::Float}, {"NMwST", FieldType::Float}});
    broken.createDataSet();
    EXPECT_THROW(VatRate(broken, day(2020, 1, 1)), DataSetError);
}

// Only level 1 is net, so a PreiseNetto=false article is grossed up there by 19 percent (100 ->
// 119, 10.01 -> 11.9119). The same article keeps its price on the other levels.
TEST(PriceText, GrossesUpOnlyForNetClientLevels) {
    AppContext ctx(QString("/nonexistent/reg.ini"));
    ctx.locale = LocaleSettings::german();
    DataSet vat(ctx.locale);
    fillVat(vat, false);
    DataSet article(ctx.locale);
    article.setFieldDefs({{"PreiseNetto", FieldType::Boolean}});
    article.createDataSet();
    article.appendRecord({false});
    article.first();
    ctx.client.ClientNetPrices[1] = true;

    EXPECT_EQ(PriceText(ctx, article, vat, 1, 100), "119");
    EXPECT_EQ(PriceText(ctx, article, vat, 2, 12.5), "12.5");
    EXPECT_EQ(PriceText(ctx, article, vat, 0, 12.5), "12.5");
    EXPECT_EQ(PriceText(ctx, article, vat, 10, 12.5), "12.5");
    EXPECT_EQ(PriceText(ctx, article, vat, 1, 10.01), "11.9119");
    // With PreiseNetto set nothing is added, and the English locale still writes a point with no
    // grouping.
    article.edit();
    article.fieldByName("PreiseNetto").setAsBoolean(true);
    article.post();
    EXPECT_EQ(PriceText(ctx, article, vat, 1, 100), "100");
    ctx.locale = LocaleSettings::english();
    EXPECT_EQ(PriceText(ctx, article, vat, 1, 1234.5), "1234.5");

    DataSet noFlag(ctx.locale);
    noFlag.setFieldDefs({{"Preis", FieldType::Float}});
    noFlag.createDataSet();
    EXPECT_THROW(PriceText(ctx, noFlag, vat, 1, 1), DataSetError);
}

TEST(DataSetHelpers, PropertiesFieldTextAndUpdateStamp) {
    DataSet row(LocaleSettings::german());
    row.setFieldDefs({{"Farbe", FieldType::String, 20},
                      {"Groesse", FieldType::String, 20},
                      {"Leer", FieldType::String, 20},
                      {"Update", FieldType::DateTime}});
    row.createDataSet();
    row.appendRecord({"rot", "O'XL\\", "  "});
    row.first();
    // The text starts with a comma, then holds per name either a quoted value with quotes and
    // backslashes doubled, or null for a blank value or a blank name. An unknown name throws.
    EXPECT_EQ(GetEigenschaften(row, {"Farbe", "Groesse", "Leer", "", " "}),
              ",'rot','O''XL\\\\',null,null,null");
    EXPECT_THROW(GetEigenschaften(row, {"Fehlt"}), DataSetError);

    // A lower-case name still finds Farbe. A missing field, a null pointer or a set never opened
    // each give an empty text.
    EXPECT_EQ(FieldTextOrEmpty(&row, "farbe"), "rot");
    EXPECT_EQ(FieldTextOrEmpty(&row, "Fehlt"), "");
    EXPECT_EQ(FieldTextOrEmpty(nullptr, "Farbe"), "");
    DataSet closed;
    EXPECT_EQ(FieldTextOrEmpty(&closed, "Farbe"), "");

    // StampUpdate leaves the row in edit state with Update set to the current time, checked to
    // within five seconds.
    StampUpdate(row);
    EXPECT_EQ(row.state(), DataSetState::Edit);
    EXPECT_LE(qAbs(row.fieldByName("Update").asDateTime().secsTo(QDateTime::currentDateTime())), 5);
}

// Many blocks in one text: one pass, no copy of the rest per block.
TEST(Text_HTML, ManyBlocksTakeMemoryInProportion) {
    const QString block = QStringLiteral("a\"<HTML>b\"</HTML>");
    const QString text = block.repeated(10000);
    // Each block gives a''''b'': four quotes outside the markers, two inside, and the markers
    // dropped.
    const QString expected = QStringLiteral("a''''b''").repeated(10000);
    EXPECT_TRUE(RunsWithinMemory(64, [&] { return Text_HTML(text) == expected; }));
}
