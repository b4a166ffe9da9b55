#include "transfer/ValueConversion.h"

#include "core/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(ShopTextLiteral(QString("a") + QChar(0) + "b"), QString("'a\\0b'"));
}

TEST(ValueConversion, LimitAndBooleanTexts) {
    Folders f;
    f.LimitKeyword = "LIMIT";
    EXPECT_EQ(LimitText(f, -1, 30), "LIMIT 30");
    EXPECT_EQ(LimitText(f, 0, 30), "LIMIT 0,30");
    EXPECT_EQ(LimitText(f, 60, 30), "LIMIT 60,30");
    for (const char* yes : {"TRUE", "wahr", "1", "Ja", "yes"}) {
        EXPECT_EQ(BooleanText(yes, true), "1") << yes;
        EXPECT_EQ(BooleanText(yes, false), "TRUE") << yes;
    }
    for (const char* no : {"FALSE", "0", "", "nein", "2", " ja"}) {
        EXPECT_EQ(BooleanText(no, true), "0") << no;
        EXPECT_EQ(BooleanText(no, false), "FALSE") << no;
    }
}

TEST(ValueConversion, PictureTargetAndProgramFiles) {
    QTemporaryDir dir;
    AppContext ctx(dir.filePath("reg.ini"));
    qputenv("SHOPMOD_HOME", dir.path().toUtf8());
    InitFolders(ctx);
    qunsetenv("SHOPMOD_HOME");
    QFile pic(dir.filePath(QString::fromUtf8("Grüne Äpfel.JPG")));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.close();

    EXPECT_EQ(PictureTarget(ctx, " http://bilder.de/a.jpg "), "http://bilder.de/a.jpg");
    EXPECT_EQ(PictureTarget(ctx, "fehlt.jpg"), "");
    EXPECT_TRUE(ctx.PictureList.isEmpty());
    const QString relative = QString::fromUtf8("Grüne Äpfel.JPG");
    EXPECT_EQ(PictureTarget(ctx, relative), "abilder/gr_ne__pfel.jpg");
    EXPECT_EQ(PictureTarget(ctx, pic.fileName()), "abilder/gr_ne__pfel.jpg");
    EXPECT_EQ(ctx.PictureList, QStringList{ctx.folders.ProgramDir + relative});
    EXPECT_EQ(FindProgramFile(ctx.folders, ""), "");
    EXPECT_EQ(FindProgramFile(ctx.folders, relative), ctx.folders.ProgramDir + relative);
}

TEST(RtfToHtml, PlainTextWithReferencesAndHtml) {
    EXPECT_EQ(RtfToHtml("kein RTF {x}", 0, false), "kein RTF {x}");
    const QString rtf = "{\\rtf1\\ansi\\uc1 Preis \\u8364\\'80  [netto]\\par Zeile\\par}";
    EXPECT_EQ(RtfToHtml(rtf, 0, false), "Preis &#8364;  netto\r\nZeile");
    EXPECT_EQ(RtfToHtml("{\\rtf1 a \\u8364?b \\u228 ?c}", 0, false), "a &#8364;b äc");
    EXPECT_EQ(RtfToHtml(rtf, 2, false), "  Preis &#8364;  netto\r\n  Zeile");
    EXPECT_EQ(RtfToHtml(rtf, -1, false), "Preis &#8364;  netto");
    EXPECT_EQ(RtfToHtml("{\\rtf1\\b fett\\b0  [x]}", 0, true), "<p><b>fett</b> x</p>");
}
