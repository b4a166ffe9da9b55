/*
 * Checks the XML data packet format from both ends: the exact bytes a DataSet writes, and round
 * trips of every field type and character through files. Further tests decide when text stays in
 * the code page and when it becomes character references or moves to a fieldname attribute. Others
 * cover the shortest float text, packets read in the code page or UTF-8, and refusal of damaged or
 * cut-off input with a line-numbered message. The file tests show what DataSet writes on close,
 * what stays untouched when loading fails, and which field objects survive loading.
 */
#include "core/DataPacket.h"
#include "core/DataSet.h"
#include "dataset/DataSetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// German settings, which expectations such as "12,5" and "29.02.2024" below rely on.
const LocaleSettings de = LocaleSettings::german();

// The kinds of fields the local files use.
void fillSample(DataSet& ds) {
    // Eight fields, one of each kind used; the records supply seven values, leaving nr to be
    // numbered 1 and 2 by the set.
    ds.setFieldDefs({{"name", FieldType::String, 30},
                     {"anzahl", FieldType::Integer},
                     {"kurs", FieldType::Float},
                     {"aktiv", FieldType::Boolean},
                     {"text", FieldType::Memo},
                     {"rtf", FieldType::FormattedMemo},
                     {"wann", FieldType::DateTime},
                     {"nr", FieldType::AutoInc}});
    ds.createDataSet();
    // The first record holds markup, quote and control characters to be escaped. The second holds
    // 1e20, nulls and letters outside the code page, and its midnight time is written as a date
    // alone.
    ds.appendRecord({QString::fromUtf8("Müller & Söhne <GmbH>"), -5, 1.5, true,
                     "Zeile1\r\nZeile2\t'x' \"y\" C:\\", QVariant(),
                     QDateTime(QDate(2015, 3, 3), QTime(14, 5, 9, 250))});
    ds.appendRecord({QVariant(), 0, 1e20, false, QVariant(), QString::fromUtf8("Łódź 😀 €"),
                     QDateTime(QDate(2015, 3, 3), QTime(0, 0))});
}

// A packet as written on Windows: the ANSI code page, line breaks as references, change-log
// rows and PARAMS, and field types this program does not write itself.
const QByteArray windowsPacket =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>\r\n"
    "<FIELD attrname=\"Art\" fieldtype=\"string\" WIDTH=\"80\"/>"
    "<FIELD attrname=\"Bemerkung\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
    "<FIELD attrname=\"Menge\" fieldtype=\"i2\"/>"
    "<FIELD attrname=\"Gross\" fieldtype=\"i8\"/>"
    "<FIELD attrname=\"Tag\" fieldtype=\"date\"/>"
    "<FIELD attrname=\"Zeit\" fieldtype=\"time\"/>"
    "<FIELD attrname=\"Preis\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "<FIELD attrname=\"Betrag\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
    "<FIELD attrname=\"Bild\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
    "<FIELD attrname=\"Nummer\" fieldtype=\"ui2\" required=\"true\"/>"
    "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4 2 0 2 3 0 1 4 3 8\" LCID=\"1031\"/></METADATA>"
    "<ROWDATA>\r\n"
    "<ROW RowState=\"4\" Art=\"\xDC"
    "berweisung\" Bemerkung=\"Zeile 1&#013;&#010;Zeile 2 f\xFCr \x80\" Menge=\"-3\" "
    "Gross=\"9000000000\" Tag=\"20240229\" Zeit=\"08:15:30500\" Preis=\"12.5\" Betrag=\"3.14\" "
    "Bild=\"AAEC/w==\" Nummer=\"1\"/>\r\n"
    "<ROW RowState=\"2\" Art=\"gel\xF6scht\" Nummer=\"2\"/>\r\n"
    "<ROW RowState=\"1\" Art=\"Nachnahme\" Menge=\"1\" Nummer=\"3\"/>\r\n"
    "<ROW RowState=\"8\" Menge=\"2\"/>\r\n"
    "</ROWDATA></DATAPACKET>\r\n";

} // namespace

// Byte-exact form: no line breaks, and code-page letters as single bytes (ü as \xFC). Other
// characters appear as decimal references (Ł as &#321;, 😀 as &#128512;), and null cells are left
// out of ROW. Booleans are written TRUE or FALSE, 1e20 as "1E20", and the milliseconds (250)
// follow the seconds directly.
TEST(DataPacket, WritesTheWindowsForm) {
    DataSet ds(de);
    fillSample(ds);
    const QByteArray expected =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"anzahl\" fieldtype=\"i4\"/><FIELD attrname=\"kurs\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"aktiv\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"text\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "<FIELD attrname=\"rtf\" fieldtype=\"bin.hex\" SUBTYPE=\"Formatted\"/>"
        "<FIELD attrname=\"wann\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"nr\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW name=\"M\xFCller &amp; S\xF6hne &lt;GmbH&gt;\" anzahl=\"-5\" kurs=\"1.5\" "
        "aktiv=\"TRUE\" text=\"Zeile1&#013;&#010;Zeile2&#009;&apos;x&apos; &quot;y&quot; "
        "C:&#092;\" wann=\"20150303T14:05:09250\" nr=\"1\"/>"
        "<ROW anzahl=\"0\" kurs=\"1E20\" aktiv=\"FALSE\" rtf=\"&#321;\xF3"
        "d&#378; &#128512; \x80\" wann=\"20150303\" nr=\"2\"/>"
        "</ROWDATA></DATAPACKET>";
    EXPECT_EQ(ds.dataPacket(), expected);
}

// Three rows cover each type's extremes, are saved and checked for a few raw bytes. They are
// loaded into a fresh set and compared cell by cell, and the loaded set must write the same bytes
// again.
TEST(DataPacket, EveryTypeAndCharacterSurvivesSaveAndLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath("alle.xml");
    FieldDef required("pflicht", FieldType::String, 5);
    required.required = true;
    // Two fields are added after AllFieldTypes(200); "Feld mit Blank" ends up at index 17, as the
    // _F17 check below shows.
    FieldDefs defs = AllFieldTypes(200);
    defs << required << FieldDef("Feld mit Blank", FieldType::Integer);
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    // Markup characters, line breaks, the Windows-1252 characters at 0x80 to 0x9F, letters outside
    // the code page, a character beyond the BMP and C0 controls.
    QString allText = QString::fromUtf8("<>&'\"\r\n\t\\ äöüÄÖÜß €‚ƒ„…†‡ˆ‰Š‹ŒŽ ‘’“”•–—˜™š›œžŸ "
                                        "Łódź Ελλάδα 😀 \x01\x1f");
    allText += QChar(0x81); // undefined in Windows-1252: kept as its C1 control
    // The AutoInc column is null in every row, and the set numbers it, so 1, 2 and 3 are expected.
    // The required field holds a value in each row.
    const QList<QVariantList> rows = {
        {allText, -32768, -2147483647 - 1, 65535, Q_INT64_C(-9223372036854775807), QVariant(), 0.1,
         1234567.8912, 1234567890.12, true, QDate(1, 1, 1), QTime(23, 59, 59, 999),
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), "a\r\nb\n\nc",
         "{\\rtf1 \\b fett\\b0}", allBytes, "x", 1},
        {"  Blanks  ", 32767, 2147483647, 0, Q_INT64_C(9223372036854775807), QVariant(), -1e-300,
         -0.5, -0.01, false, QDate(2024, 2, 29), QTime(0, 0),
         QDateTime(QDate(1899, 12, 30), QTime(0, 0, 1)), QVariant(), QVariant(), QVariant(), "y",
         QVariant()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 123456789012345.6,
         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), "z", QVariant()},
    };
    {
        DataSet ds(de);
        ds.setFieldDefs(defs);
        ds.createDataSet();
        for (const QVariantList& row : rows)
            ds.appendRecord(row);
        ds.saveToFile(path);
    }
    const QByteArray bytes = readBytes(path);
    // The emoji, outside the code page, is a reference and the umlauts stay as code-page bytes. A
    // name with blanks is written as _F plus its index, with the real name in fieldname.
    EXPECT_TRUE(bytes.contains("&#128512;"));
    EXPECT_TRUE(bytes.contains("\xE4\xF6\xFC")); // umlauts in the code page
    EXPECT_TRUE(bytes.contains("attrname=\"_F17\" fieldname=\"Feld mit Blank\""));

    DataSet loaded(de);
    loaded.loadFromFile(path);
    ASSERT_EQ(loaded.fieldDefs(), defs);
    ASSERT_EQ(loaded.recordCount(), rows.size());
    int r = 0;
    for (loaded.first(); !loaded.eof(); loaded.next(), ++r) {
        for (int f = 0; f < defs.size(); ++f) {
            QVariant expected = rows[r][f];
            if (defs[f].type == FieldType::AutoInc)
                expected = r + 1;
            const QVariant actual = loaded.field(f).value();
            // A null must come back as null; other cells are compared through the conversion that
            // suits their type.
            if (!expected.isValid()) {
                EXPECT_FALSE(actual.isValid()) << r << " " << defs[f].name.toStdString();
            } else if (defs[f].type == FieldType::Blob) {
                EXPECT_EQ(actual.toByteArray(), expected.toByteArray());
            } else if (defs[f].type == FieldType::DateTime) {
                EXPECT_EQ(actual.toDateTime(), expected.toDateTime()) << r;
            } else if (defs[f].type == FieldType::String || defs[f].type == FieldType::Memo ||
                       defs[f].type == FieldType::FormattedMemo) {
                EXPECT_EQ(actual.toString(), expected.toString()) << r << " " << f;
            } else {
                EXPECT_EQ(actual.toString(), expected.toString()) << r << " " << f;
            }
        }
    }
    // Written again, the file is the same.
    EXPECT_EQ(loaded.dataPacket(), bytes);
}

TEST(DataPacket, CodePageTextThatLooksLikeUtf8IsWrittenAsReferences) {
    // "Ã¤" in the code page is C3 A4, which a reader would take for UTF-8 "ä".
    DataSet ds(de);
    ds.setFieldDefs({{"name", FieldType::String, 20}});
    ds.createDataSet();
    ds.appendRecord({QString::fromUtf8("GrÃ¤fin")});
    const QByteArray packet = ds.dataPacket();
    // Each byte of the look-alike pair becomes its own reference, and reading turns them back into
    // the two original characters.
    EXPECT_TRUE(packet.contains("Gr&#195;&#164;fin"));
    DataPacketContent content;
    ASSERT_TRUE(ReadDataPacket(packet, &content, nullptr));
    EXPECT_EQ(content.cells[0].toString(), QString::fromUtf8("GrÃ¤fin"));
    // With an umlaut the code page cannot be mistaken, and stays.
    ds.appendRecord({QString::fromUtf8("Grün")});
    // The whole packet switches: the earlier row's pair is now written as the raw bytes C3 A4.
    EXPECT_TRUE(ds.dataPacket().contains("Gr\xC3\xA4"
                                         "fin"));
}

TEST(DataPacket, FieldNamesAreNeverWrittenAsReferences) {
    // "Ãœber" in the code page is C3 9C 62 65 72, which reads as UTF-8 "Über": the packet is
    // written in its ASCII form, and the name goes into "fieldname" as references.
    DataSet ds(de);
    ds.setFieldDefs(
        {{QString::fromUtf8("Ãœber"), FieldType::String, 20}, {"name", FieldType::String, 20}});
    ds.createDataSet();
    ds.appendRecord({QString::fromUtf8("Ã¤"), "x"});
    QByteArray packet = ds.dataPacket();
    // The name is written as attrname _F0 with its text in fieldname as references. The row then
    // uses _F0 as its attribute, and its cell text is referenced too.
    EXPECT_TRUE(packet.contains("attrname=\"_F0\" fieldname=\"&#195;&#339;ber\""));
    EXPECT_TRUE(packet.contains("<ROW _F0=\"&#195;&#164;\" name=\"x\"/>"));
    DataPacketContent content;
    QString error;
    ASSERT_TRUE(ReadDataPacket(packet, &content, &error)) << error.toStdString();
    EXPECT_EQ(content.fields, ds.fieldDefs());
    EXPECT_EQ(content.cells[0].toString(), QString::fromUtf8("Ã¤"));

    // Only letters that XML takes in a name stand as they are; "²" is none. Names are told
    // apart by their lower case, as the data set does it ("σ" and "ς" fold alike).
    ds.close();
    // "Größe" stays as code-page bytes while "Menge²" becomes _F1; σ and ς differ in lower case,
    // so both are accepted.
    ds.setFieldDefs({{QString::fromUtf8("Größe"), FieldType::Integer},
                     {QString::fromUtf8("Menge²"), FieldType::Integer},
                     {QString::fromUtf8("σ"), FieldType::Integer},
                     {QString::fromUtf8("ς"), FieldType::Integer}});
    ds.createDataSet();
    // Only two values are given, so σ and ς are null and left out of the ROW.
    ds.appendRecord({1, 2});
    packet = ds.dataPacket();
    EXPECT_TRUE(packet.contains("<ROW Gr\xF6\xDF"
                                "e=\"1\" _F1=\"2\"/>"));
    ASSERT_TRUE(ReadDataPacket(packet, &content, &error)) << error.toStdString();
    EXPECT_EQ(content.fields, ds.fieldDefs());

    // Names that no XML file can hold are refused when defined, saved or read.
    const QString unwritable[] = {QString("a") + QChar(1), QString("b") + QChar(0xFFFE),
                                  QString("c") + QChar(0xD800)};
    for (const QString& name : unwritable) {
        // setFieldDefs must throw a DataSetError mentioning the field name, and the writer refuses
        // the same name too.
        try {
            DataSet bad(de);
            bad.setFieldDefs({{name, FieldType::Integer}});
            ADD_FAILURE() << "defined";
        } catch (const DataSetError& e) {
            EXPECT_TRUE(e.message().contains("Feldname")) << e.message().toStdString();
        }
        const QVariant value(qlonglong(1));
        EXPECT_THROW(WriteDataPacket({FieldDef(name, FieldType::Integer)}, 1,
                                     [&](qsizetype) { return &value; }),
                     DataSetError);
    }
    // A packet that would not read back is refused rather than handed out to be saved.
    const QVariant text(QStringLiteral("x"));
    // A String defined without a width, which the damaged-packet test shows the reader refuses.
    EXPECT_THROW(WriteDataPacket({FieldDef("ohneBreite", FieldType::String)}, 1,
                                 [&](qsizetype) { return &text; }),
                 DataSetError);
    // A foreign packet whose fieldname references U+0001 fails on reading with the same kind of
    // message.
    const QByteArray foreign = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD "
                               "attrname=\"_F0\" fieldname=\"a&#1;\" fieldtype=\"i4\"/>"
                               "</FIELDS></METADATA><ROWDATA/></DATAPACKET>";
    EXPECT_FALSE(ReadDataPacket(foreign, &content, &error));
    EXPECT_TRUE(error.contains("Feldname")) << error.toStdString();
}

// Each value must appear as exactly this text and read back to the identical double.
// 0.30000000000000004 needs 17 digits, 0.1 needs one, and exponents use a capital E without a plus
// sign.
TEST(DataPacket, FloatsAreWrittenInTheShortestTextThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.30000000000000004, "0.30000000000000004"},
        {0.1, "0.1"},
        {100, "100"},
        {-1.5e-7, "-1.5E-7"},
        {1e20, "1E20"},
        {123456789012345.6, "123456789012345.6"},
        {1.7976931348623157e308, "1.7976931348623157E308"},
        {5e-324, "5E-324"},
    };
    for (const auto& c : cases) {
        const QVariant value(c.value);
        const QByteArray packet = WriteDataPacket({FieldDef("kurs", FieldType::Float)}, 1,
                                                  [&](qsizetype) { return &value; });
        EXPECT_TRUE(packet.contains(QByteArray("kurs=\"") + c.text + '"')) << packet.toStdString();
        DataPacketContent content;
        ASSERT_TRUE(ReadDataPacket(packet, &content, nullptr)) << c.text;
        EXPECT_EQ(content.cells[0].toDouble(), c.value) << c.text;
    }
}

TEST(DataPacket, ReadsAPacketWrittenOnWindows) {
    DataPacketContent content;
    QString error;
    // By position, i2, i8, r8 with Money, fixed with DECIMALS 2 (kept as size 2), bin.hex Binary
    // and ui2 map to the types checked; required="true" sets required.
    ASSERT_TRUE(ReadDataPacket(windowsPacket, &content, &error)) << error.toStdString();
    ASSERT_EQ(content.fields.size(), 10);
    EXPECT_EQ(content.fields[2].type, FieldType::SmallInt);
    EXPECT_EQ(content.fields[3].type, FieldType::LargeInt);
    EXPECT_EQ(content.fields[6].type, FieldType::Currency);
    EXPECT_EQ(content.fields[7].type, FieldType::Bcd);
    EXPECT_EQ(content.fields[7].size, 2);
    EXPECT_EQ(content.fields[8].type, FieldType::Blob);
    EXPECT_EQ(content.fields[9].type, FieldType::Word);
    EXPECT_TRUE(content.fields[9].required);

    DataSet ds(de);
    QTemporaryDir dir;
    const QString path = dir.filePath("zahlarten.xml");
    ASSERT_TRUE(writeBytes(path, windowsPacket));
    ds.setFileName(path);
    ds.open();
    // The deleted row is gone, the changed one holds its change.
    ASSERT_EQ(ds.recordCount(), 2);
    // Code-page bytes decode as Windows-1252 (\xDC to Ü, \x80 to €) and line-break references
    // become CR LF. With German settings the date shows as 29.02.2024 and the Money value as 12,5.
    EXPECT_EQ(ds.fieldByName("Art").asString(), QString::fromUtf8("Überweisung"));
    EXPECT_EQ(ds.fieldByName("Bemerkung").asString(),
              QString::fromUtf8("Zeile 1\r\nZeile 2 für €"));
    EXPECT_EQ(ds.fieldByName("Menge").asInteger(), -3);
    EXPECT_EQ(ds.fieldByName("Gross").asInteger(), Q_INT64_C(9000000000));
    EXPECT_EQ(ds.fieldByName("Tag").asString(), "29.02.2024");
    // "08:15:30500" reads as 8:15:30.500, with the milliseconds directly after the seconds.
    EXPECT_EQ(ds.fieldByName("Zeit").value(), QVariant(QTime(8, 15, 30, 500)));
    EXPECT_EQ(ds.fieldByName("Preis").asString(), "12,5");
    EXPECT_EQ(ds.fieldByName("Betrag").asFloat(), 3.14);
    // The base64 text "AAEC/w==" gives the bytes 00 01 02 FF.
    EXPECT_EQ(ds.fieldByName("Bild").value().toByteArray(), QByteArray("\x00\x01\x02\xFF", 4));
    ds.next();
    // The second record is the Nachnahme row, carrying Menge 2 from the last ROW, which names no
    // Art or Nummer of its own.
    EXPECT_EQ(ds.fieldByName("Art").asString(), "Nachnahme");
    EXPECT_EQ(ds.fieldByName("Menge").asInteger(), 2);
    EXPECT_EQ(ds.fieldByName("Nummer").asInteger(), 3);
}

TEST(DataPacket, ReadsUtf8) {
    // fromLatin1 turns byte 0x80 into U+0080, whose UTF-8 form C2 80 is then replaced by the euro
    // sign's E2 82 AC.
    QByteArray utf8 = QString::fromLatin1(windowsPacket).toUtf8();
    utf8.replace("\xC2\x80", "\xE2\x82\xAC"); // the euro sign as UTF-8
    // Plain UTF-8, UTF-8 behind a byte-order mark and UTF-8 with a declared encoding must all read
    // alike.
    for (const QByteArray& bytes :
         {utf8, QByteArray("\xEF\xBB\xBF") + utf8,
          QByteArray(utf8).replace("standalone=", "encoding=\"UTF-8\" standalone=")}) {
        DataPacketContent content;
        QString error;
        ASSERT_TRUE(ReadDataPacket(bytes, &content, &error)) << error.toStdString();
        EXPECT_EQ(content.cells[0].toString(), QString::fromUtf8("Überweisung"));
        EXPECT_EQ(content.cells[1].toString(), QString::fromUtf8("Zeile 1\r\nZeile 2 für €"));
    }
    // A declared code page is taken at its word.
    QByteArray declared = windowsPacket;
    declared.replace("standalone=", "encoding=\"windows-1252\" standalone=");
    DataPacketContent content;
    ASSERT_TRUE(ReadDataPacket(declared, &content, nullptr));
    EXPECT_EQ(content.cells[0].toString(), QString::fromUtf8("Überweisung"));
}

TEST(DataPacket, DamagedPacketsAreReportedWithTheirLine) {
    const QByteArray head =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/><FIELD attrname=\"s\" "
        "fieldtype=\"string\" WIDTH=\"5\"/><FIELD attrname=\"d\" fieldtype=\"dateTime\"/>"
        "</FIELDS><PARAMS/></METADATA>\n<ROWDATA>";
    const QByteArray tail = "</ROWDATA></DATAPACKET>";
    // The cases are: empty or non-XML input, missing parts and a wrong root; unclosed or misplaced
    // elements; non-numeric and too-large integers; unknown or malformed references, a raw '<' and
    // duplicate attributes; impossible dates and times; text, foreign elements or rows outside
    // ROWDATA; a DTD; and a byte that is not UTF-8 under a UTF-8 declaration (head.mid(38) drops
    // head's 38-byte declaration). Also refused are an unknown encoding or field type, a string
    // without width, and names that clash exactly or only in case.
    const QByteArray damaged[] = {
        "",
        "kein XML",
        "<DATAPACKET Version=\"2.0\"></DATAPACKET>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA></DATAPACKET>",
        "<PAKET/>",
        head + "<ROW a=\"1\"/>",
        head + "<ROW a=\"1\"/></ROWDATA>",
        head + "<ROW a=\"1\"></ROWDATA>" + tail,
        head + "<ROW a=\"12a\"/>" + tail,
        head + "<ROW a=\"99999999999\"/>" + tail,
        head + "<ROW s=\"&unbekannt;\"/>" + tail,
        head + "<ROW s=\"&#xZZ;\"/>" + tail,
        head + "<ROW s=\"a<b\"/>" + tail,
        head + "<ROW a=\"1\" a=\"2\"/>" + tail,
        head + "<ROW d=\"20240230\"/>" + tail,
        head + "<ROW d=\"20240229T25:00:00000\"/>" + tail,
        head + "<ROW/>Text<ROW/>" + tail,
        head + "<ZEILE/>" + tail,
        head + "<ROW RowState=\"x\"/>" + tail,
        head + tail + "<ROW/>",
        "<!DOCTYPE x [<!ENTITY a \"b\">]>" + head + tail,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head.mid(38) + "<ROW s=\"\xFC\"/>" + tail,
        "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><DATAPACKET/>",
        QByteArray(head).replace("fieldtype=\"i4\"", "fieldtype=\"nested\"") + tail,
        QByteArray(head).replace(" WIDTH=\"5\"", "") + tail,
        QByteArray(head).replace("attrname=\"s\"", "attrname=\"a\"") + tail,
        QByteArray(head).replace("attrname=\"s\"", "attrname=\"A\"") + tail,
    };
    for (const QByteArray& bytes : damaged) {
        DataPacketContent content;
        QString error;
        EXPECT_FALSE(ReadDataPacket(bytes, &content, &error)) << bytes.toStdString();
        // Each refusal either starts with "Zeile " or mentions "Zeichen", and nothing half-read is
        // left in content.
        EXPECT_TRUE(error.startsWith("Zeile ") || error.contains("Zeichen")) << error.toStdString();
        EXPECT_TRUE(content.fields.isEmpty() && content.cells.empty());
    }
    DataPacketContent content;
    QString error;
    EXPECT_FALSE(ReadDataPacket(head + "<ROW a=\"1\"/>\n<ROW a=\"x\"/>" + tail, &content, &error));
    EXPECT_EQ(error, "Zeile 4: Feld \"a\": \"x\" ist keine ganze Zahl");
    // A comment among the rows is accepted.
    EXPECT_TRUE(ReadDataPacket(head + "<!-- gut --><ROW a=\"1\"/>" + tail, &content, &error));
}

// Many fields, and a row whose values come in reverse order between stray attributes: each
// value lands in its own field (the reader must not compare every field with every other).
TEST(DataPacket, ReadsAPacketOfManyFields) {
    const int count = 20000;
    QByteArray packet = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int i = 0; i < count; ++i)
        packet += "<FIELD attrname=\"f" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
    packet += "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW";
    // Values come in reverse order, each after an unknown x attribute, and f i holds 3·i; the spot
    // checks find each value in its own field.
    for (int i = count - 1; i >= 0; --i)
        packet += " x" + QByteArray::number(i) + "=\"0\" f" + QByteArray::number(i) + "=\"" +
                  QByteArray::number(i * 3) + "\"";
    packet += "/></ROWDATA></DATAPACKET>";
    DataPacketContent content;
    QString error;
    ASSERT_TRUE(ReadDataPacket(packet, &content, &error)) << error.toStdString();
    ASSERT_EQ(content.fields.size(), count);
    ASSERT_EQ(content.cells.size(), size_t(count));
    for (int i : {0, 1, count / 2, count - 1})
        EXPECT_EQ(content.cells[size_t(i)].toInt(), i * 3) << i;
}

// Every prefix from empty to one byte short must be refused, while the full packet reads with both
// rows.
TEST(DataPacket, EveryCutOffPacketIsRefused) {
    DataSet ds(de);
    fillSample(ds);
    const QByteArray full = ds.dataPacket();
    DataPacketContent content;
    for (qsizetype n = 0; n < full.size(); ++n)
        ASSERT_FALSE(ReadDataPacket(full.left(n), &content, nullptr)) << n;
    ASSERT_TRUE(ReadDataPacket(full, &content, nullptr));
    EXPECT_EQ(content.rowCount, 2);
}

TEST(DataPacketFiles, ATruncatedFileLeavesTheSetEmptyAndTheFileAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("news6.xml");
    DataSet writer(de);
    fillSample(writer);
    const QByteArray full = writer.dataPacket();
    const QByteArray truncated = full.left(full.size() - 40);
    ASSERT_TRUE(writeBytes(path, truncated));

    DataSet ds(de);
    fillSample(ds); // open with other rows before
    ds.setFileName(path);
    try {
        ds.loadFromFile(path);
        FAIL() << "loaded";
    } catch (const DataSetError& e) {
        EXPECT_TRUE(e.message().contains(path));
        EXPECT_TRUE(e.message().contains("Zeile 1"));
    }
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(readBytes(path), truncated);
    EXPECT_THROW(ds.open(), DataSetError);
    EXPECT_EQ(readBytes(path), truncated);

    EXPECT_THROW(ds.loadFromFile(dir.filePath("fehlt.xml")), DataSetError);
}

// Closing writes the file only when rows changed or the file is absent.
TEST(DataPacketFiles, CloseSavesOnlyWhatChangedOrIsMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("laender4.xml");
    // A hand-written file stays byte for byte as long as nothing changes.
    ASSERT_TRUE(writeBytes(path, windowsPacket));
    {
        DataSet ds(de);
        ds.setFileName(path);
        ds.open();
        ds.setIndexFieldNames("Art");
        ds.setFilter("Menge > 0");
        ds.setFiltered(true);
        // Only the index and the filter changed, so the file keeps its exact bytes.
        ds.close();
        EXPECT_EQ(readBytes(path), windowsPacket);

        ds.open();
        ds.edit();
        ds.fieldByName("Art").setAsString("Bar");
        ds.close(); // the pending edit is posted and saved
        // The rewritten file holds the rows without any RowState attribute.
        EXPECT_TRUE(readBytes(path).contains("Art=\"Bar\""));
        EXPECT_FALSE(readBytes(path).contains("RowState"));
        ds.open();
        // The filter Menge > 0 survives close and open: of Menge -3 and 2 only one record passes,
        // and both show once the filter is off.
        EXPECT_EQ(ds.recordCount(), 1); // still filtered
        ds.setFiltered(false);
        EXPECT_EQ(ds.recordCount(), 2);
    }
    // A set created empty writes its file when closed, and when destroyed.
    const QString created = dir.filePath("neu.xml");
    {
        DataSet ds(de);
        ds.setFieldDefs({{"EMAIL", FieldType::String, 100}});
        ds.setFileName(created);
        ds.createDataSet();
        ds.close();
        // A set created with no rows writes its header, its field and an empty ROWDATA with no
        // trailing line break.
        EXPECT_EQ(readBytes(created),
                  "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"
                  "<METADATA><FIELDS><FIELD attrname=\"EMAIL\" fieldtype=\"string\" "
                  "WIDTH=\"100\"/></FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA>"
                  "</DATAPACKET>");
        ds.open();
        // The appended row reaches the file when the set is destroyed at the end of the block, as
        // the reread below shows.
        ds.appendRecord({"a@b.de"});
    }
    DataSet reread(de);
    reread.loadFromFile(created);
    EXPECT_EQ(reread.fieldByName("EMAIL").asString(), "a@b.de");

    // A file that cannot be written: the set closes and the error follows.
    DataSet ds(de);
    ds.setFieldDefs({{"EMAIL", FieldType::String, 100}});
    ds.setFileName(dir.filePath("fehlt/ordner.xml"));
    ds.createDataSet();
    // The folder does not exist, so saving on close throws, yet the set is left closed.
    EXPECT_THROW(ds.close(), DataSetError);
    EXPECT_FALSE(ds.isActive());
}

TEST(DataPacketFiles, LoadingKeepsFieldsAndCalculatedFieldsThatFit) {
    QTemporaryDir dir;
    const QString path = dir.filePath("warengruppen.xml");
    {
        DataSet ds(de);
        ds.setFieldDefs({{"id", FieldType::Integer}, {"artikel", FieldType::Integer}});
        ds.setFileName(path);
        ds.createDataSet();
        ds.appendRecord({1, 100});
    }
    DataSet ds(de);
    ds.setFieldDefs({{"id", FieldType::Integer},
                     {"artikel", FieldType::Integer},
                     FieldDef::Calculated("Bezeichnung", FieldType::String, 80)});
    ds.onCalcFields = [](DataSet& d) {
        d.fieldByName("Bezeichnung").setAsString("Artikel " + d.fieldByName("artikel").asString());
    };
    Field* artikel = &ds.fieldByName("artikel");
    ds.setIndexFieldNames("artikel");
    ds.setFileName(path);
    // Loading keeps the Field objects that existed before open and computes the calculated field
    // from the loaded row. The index stays on artikel, so findKey finds 100.
    ds.open();
    EXPECT_EQ(&ds.fieldByName("artikel"), artikel); // the same field objects
    EXPECT_EQ(ds.fieldByName("Bezeichnung").asString(), "Artikel 100");
    EXPECT_TRUE(ds.findKey({100}));
}
