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
