/*
 * Tests IniFile's parsing, editing and saving, and TextEncoding's Windows-1252 and UTF-8 handling.
 * The two helpers give the tests raw byte access to files on disk, so a test can supply a
 * single-byte file with CRLF line ends and then check the exact bytes that save writes back.
 */
#include "core/IniFile.h"
#include "core/TextEncoding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads without decoding, so the checks compare exactly what save wrote. If the open fails, the
// result is an empty array and the comparison then fails.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ASSERT_TRUE inside a void helper returns only from this helper, not from the calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(IniFile, KeepsOtherSectionsCommentsAndUnknownKeys) {
    IniFile ini;
    ini.parse("; Kommentar\n[Andere]\nx = 1\n\n[Main]\nB=2\nUnknown=keep me\n");
    // The lower-case section name still matches [Main]. The expected text shows the listed keys
    // placed in list order, B replaced in place, and the unlisted Unknown kept after them.
    ini.setSectionValues("main", {{"A", "1"}, {"B", "two"}});
    EXPECT_EQ(ini.text(), "; Kommentar\n[Andere]\nx = 1\n\n[Main]\nA=1\nB=two\nUnknown=keep me\n");
    // The section does not exist yet, so it is created. The value holding "=" reads back whole,
    // and the lookup ignores case in both section and key.
    ini.setValue("Neu", "k", "v=w");
    EXPECT_EQ(ini.value("NEU", "K"), "v=w");
    // found starts as true so the check proves that value() clears it for a missing key.
    bool found = true;
    EXPECT_EQ(ini.value("Main", "missing", &found), "");
    EXPECT_FALSE(found);
}

TEST(IniFile, ValuesStayRaw) {
    IniFile ini;
    // Trailing spaces, backslashes, quotes and semicolons must all come back verbatim: values are
    // neither trimmed, unescaped nor cut at a comment sign.
    ini.parse("[S]\nPath=C:\\Programme\\Shop\\  \nQuote=\"a;b\"\nEmpty=\n");
    EXPECT_EQ(ini.value("S", "Path"), "C:\\Programme\\Shop\\  ");
    EXPECT_EQ(ini.value("S", "Quote"), "\"a;b\"");
    // found starts as false here, so the check proves an empty but present key still counts as
    // found.
    bool found = false;
    EXPECT_EQ(ini.value("S", "Empty", &found), "");
    EXPECT_TRUE(found);
}

TEST(IniFile, WindowsFileKeepsCodePageAndLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("w.ini");
    writeBytes(path, "[S]\r\nName=Gr\xFC\xDF"
                     "e \x80\r\n");
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    EXPECT_EQ(ini.value("S", "Name"), QString::fromUtf8("Grüße €"));
    ini.setValue("S", "Ort", QString::fromUtf8("Köln"));
    ASSERT_TRUE(ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(path), QByteArray("[S]\r\nName=Gr\xFC\xDF"
                                          "e \x80\r\nOrt=K\xF6ln\r\n"));
    // A character outside the code page switches the file to UTF-8 instead of losing it.
    ini.setValue("S", "Ort", QString::fromUtf8("Łódź"));
    ASSERT_TRUE(ini.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.value("S", "Ort"), QString::fromUtf8("Łódź"));
    EXPECT_EQ(again.value("S", "Name"), QString::fromUtf8("Grüße €"));
}

// Every byte from 1 to 255 is decoded and encoded back unchanged; NUL is left out of the loop.
TEST(TextEncoding, Windows1252RoundTrip) {
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = TextEncoding::fromWindows1252(all);
    EXPECT_TRUE(TextEncoding::fitsWindows1252(text));
    EXPECT_EQ(TextEncoding::toWindows1252(text), all);
    EXPECT_FALSE(TextEncoding::fitsWindows1252(QString::fromUtf8("日本")));
    bool utf8 = false;
    EXPECT_EQ(TextEncoding::decodeText("\xEF\xBB\xBF"
                                       "K\xC3\xB6ln",
                                       &utf8),
              QString::fromUtf8("Köln"));
    EXPECT_TRUE(utf8);
    // Without a BOM and with bytes that are not valid UTF-8, the text is read as Windows-1252, and
    // the same flag variable is reset to false.
    EXPECT_EQ(TextEncoding::decodeText("K\xF6ln", &utf8), QString::fromUtf8("Köln"));
    EXPECT_FALSE(utf8);
}
