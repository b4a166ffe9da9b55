#include "core/RtfReader.h"

#include <gtest/gtest.h>

namespace {

const char* kWordPad =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 "
    "Calibri;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator Riched20 "
    "10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang7 Gr\\'fc\\'dfe "
    "aus K\\'f6ln \\u8364? 12,50\\par\r\n\\b fett\\b0  und \\cf1 rot\\cf0\\par\r\n}\r\n";

} // namespace

TEST(RtfReader, PlainTextOfWindowsSamples) {
    const struct {
        const char* rtf;
        const char* plain;
    } cases[] = {
        {kWordPad, "Grüße aus Köln € 12,50\r\nfett und rot"},
        // Nested groups, escaped braces and backslash, tab and line break.
        {"{\\rtf1 a{\\b b{\\i c}}d \\{x\\}\\\\\\tab e\\line f}", "abcd {x}\\\te\r\nf"},
        // A picture and a field instruction are hidden, the field result stays.
        {"{\\rtf1 vor{\\pict\\wmetafile8\\picw100 0a0b0c0d}nach {\\field{\\*\\fldinst{HYPERLINK "
         "\"http://x.de\"}}{\\fldrslt{Link}}}}",
         "vornach Link"},
        // Table: cells by tabs, rows by line breaks.
        {"{\\rtf1\\trowd\\cellx1000\\cellx2000 A1\\cell B1\\cell\\row\\trowd\\cellx1000\\cellx2000 "
         "A2\\cell B2\\cell\\row}",
         "A1\tB1\r\nA2\tB2"},
        // \uc0 has no fallback; \uc2 skips two characters; a negative number wraps.
        {"{\\rtf1\\uc0\\u228 x\\uc2\\u246 ??y\\u-3913 ??z}", "äxöy\xEF\x82\xB7z"},
        // Another code page from the font's character set.
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial;}}\\f1 "
         "\\'cf\\'f0\\'e8\\f0  \\'e4}",
         "При ä"},
        // List numbering text is not part of the paragraph text.
        {"{\\rtf1{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody}Eins\\par{\\pntext 2.\\tab}Zwei\\par}",
         "Eins\r\nZwei"},
        {"{\\rtf1 unbalanced {\\b group", "unbalanced group"},
        {"{\\rtf1 }", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rtf::ToPlainText(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.plain)) << c.rtf;
}

TEST(RtfReader, HtmlKeepsFormattingAndEscapes) {
    EXPECT_EQ(Rtf::ToHtml(QString::fromUtf8(kWordPad)),
              QString::fromUtf8(
                  "<p><span style=\"font-size:11pt\">Grüße aus Köln € 12,50</span></p>\r\n"
                  "<p><b><span style=\"font-size:11pt\">fett</span></b><span "
                  "style=\"font-size:11pt\"> und </span><span "
                  "style=\"font-size:11pt;color:#ff0000\">rot</span></p>"));
    EXPECT_EQ(Rtf::ToHtml("{\\rtf1\\qc <a & \"b\">\\par\\pard\\i\\ul x\\ulnone\\i0  y}"),
              "<p align=\"center\">&lt;a &amp; &quot;b&quot;&gt;</p>\r\n<p><i><u>x</u></i> y</p>");
}

TEST(RtfReader, TextWithoutHeaderIsNotRtf) {
    EXPECT_FALSE(Rtf::IsRtf("Nur Text {\\rtf1}"));
    EXPECT_TRUE(Rtf::IsRtf("{\\RTF1 x}"));
    EXPECT_FALSE(Rtf::IsRtf(" {\\rtf")); // the header must lie within five characters
    EXPECT_EQ(Rtf::ToPlainText("Nur Text\r\nzwei"), "Nur Text\r\nzwei");
    EXPECT_EQ(Rtf::ToHtml("a<b"), "a&lt;b");
}

TEST(RtfReader, PlainTextOfDocumentsFromOtherWriters) {
    // Binary picture data may hold any byte, braces and backslashes included.
    const QString jpeg = QString::fromLatin1("\xFF\xD8{{\\'7b\\par}");
    const QString nul(QChar(0));
    const struct {
        QString rtf;
        QString plain;
    } cases[] = {
        {"{\\rtf1 A{\\pict\\bin2 {{}B\\par C}", "AB\r\nC"},
        {"{\\rtf1 Vor {\\*\\shppict{\\pict\\jpegblip\\bin13 " + jpeg +
             "}}nach dem Bild\\par Ende\\par}",
         "Vor nach dem Bild\r\nEnde"},
        // Rich-edit controls store a NUL after the document.
        {"{\\rtf1 Memo\\par}" + nul + "\r\n", "Memo"},
        {"{\\rtf1 a}b}", "a"},
        // \uc0 as TextEdit and Pages write it: no fallback after an escape.
        {QString::fromUtf8("{\\rtf1\\ansi\\uc0 x\\u8804 abc br\\u244 nquios, \\u225 reas}"),
         QString::fromUtf8("x≤abc brônquios, áreas")},
        // \ucN holds for its group only.
        {"{\\rtf1{\\uc2\\u8804\\'81\\'e0a}\\u8805?b}", QString::fromUtf8("≤a≥b")},
        // A nested table: inner cells by tabs, inner rows on lines of their own; the text
        // kept for readers without nested tables is not shown.
        {"{\\rtf1\\trowd\\cellx3000\\cellx6000\\pard\\intbl A\\cell\\pard\\intbl\\itap2 "
         "N1\\nestcell N2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
         "\\pard\\intbl\\itap2 N3\\nestcell N4\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000"
         "\\cellx2000\\nestrow}{\\nonesttables N1 N2 N3 N4\\par}\\pard\\intbl\\itap1 \\cell\\row"
         "\\pard Danach\\par}",
         "A\tN1\tN2\r\nN3\tN4\r\nDanach"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rtf::ToPlainText(c.rtf), c.plain) << c.rtf.toStdString();
}

TEST(RtfReader, PlainTextOfEastAsianAndVietnameseCodePages) {
    const struct {
        const char* rtf;
        const char* plain;
    } cases[] = {
        // Shift-JIS: the trail byte of "本" is "{", that of "表" a backslash; rich-edit
        // controls write printable trail bytes as they are.
        {"{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 "
         "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}\\f0\\fs20 "
         "\\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'82\\'cc\\'83\\'65\\'83\\'4c\\'83\\'58\\'83\\'67\\par "
         "\\'83e\\'83X\\'83g \\'95\\\\\\'8e\\'a6 \\'96\\{\\par}",
         "日本語のテキスト\r\nテスト 表示 本"},
        // GB2312 under a font of a Western document.
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset134 "
         "\\'cb\\'ce\\'cc\\'e5;}}\\f0 Preis: {\\f1 \\'d6\\'d0\\'ce\\'c4\\'ba\\'ba\\'d7\\'d6}\\par}",
         "Preis: 中文汉字"},
        // Big5, Hangul and Vietnamese.
        {"{\\rtf1{\\fonttbl{\\f1\\fcharset136 a;}{\\f2\\fcharset129 b;}{\\f3\\fcharset163 c;}}"
         "\\f1\\'a4\\'a4\\'a4\\'e5 \\f2\\'c7\\'d1\\'b1\\'b9 \\f3 Vi\\'ea\\'f2t}",
         "中文 한국 Việt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rtf::ToPlainText(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.plain)) << c.rtf;
}
