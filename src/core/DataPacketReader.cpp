// Reading XML data packets. The packet is parsed as a small, strict subset of XML (elements,
// attributes, comments, processing instructions; no text, CDATA or DOCTYPE), so that a
// damaged or cut-off file is always noticed, and it is read completely before anything is
// handed out.

#include "core/DataPacket.h"

#include "core/DataSetValues.h"
#include "core/TextEncoding.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTime>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Bounds the recursion of skipElement. An element nested more than 64 levels below the one being
// skipped fails instead of descending further.
constexpr int kMaxDepth = 64;

// name and raw are views into the parser's text and stay valid only while that QString lives.
// decoded owns its characters.
struct Attribute {
    QStringView name;
    QStringView raw; // the value as it stands in the text, when it needed no decoding
    QString decoded; // otherwise the value with references and line breaks resolved
    bool isDecoded = false;

    // value() gives a view without copying, for checks and conversions. text() copies when a
    // QString has to be kept.
    QStringView value() const { return isDecoded ? QStringView(decoded) : raw; }
    QString text() const { return isDecoded ? decoded : raw.toString(); }
};

// position is the offset of the tag's "<". fail turns it into a line number.
struct Tag {
    QStringView name;
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    qsizetype position = 0;

    // A linear search that returns the first attribute with that name. readStartTag does not
    // reject a repeated name, so a later duplicate is never seen here.
    const Attribute* find(QLatin1String attributeName) const {
        for (const Attribute& a : attributes) {
            if (a.name == attributeName)
                return &a;
        }
        return nullptr;
    }
};

// The table is built once by decoding all 256 bytes through TextEncoding. After that each byte
// maps to exactly one character by lookup, so this decoding never fails and keeps the byte count.
QString fromWindows1252(const QByteArray& bytes) {
    static const std::array<char16_t, 256> table = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString decoded = TextEncoding::fromWindows1252(all);
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = decoded[i].unicode();
        return t;
    }();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = table[uchar(bytes[i])];
    return out;
}

// Text of the packet in the encoding it declares; without a declaration UTF-8 when the bytes
// are valid UTF-8, Windows-1252 otherwise.
bool decodePacket(const QByteArray& bytes, QString* text, QString* error) {
    // A stateless decoder sets hasError on any ill-formed sequence, including a sequence cut off
    // at the end.
    auto strictUtf8 = [&](QByteArrayView data) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = decoder.decode(data);
        if (decoder.hasError()) {
            *error = QStringLiteral("ungültige UTF-8-Zeichen");
            return false;
        }
        return true;
    };
    // A byte-order mark decides the encoding outright, and invalid data then fails instead of
    // falling back to the code page.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return strictUtf8(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        *text = decoder.decode(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError()) {
            *error = QStringLiteral("ungültige UTF-16-Zeichen");
            return false;
        }
        return true;
    }
    // Only the declaration up to "?>" is searched. Without "?>" it counts as empty, and the bytes
    // go to detection below. For example, encoding="UTF-8" yields the name "utf-8".
    if (bytes.startsWith("<?xml")) {
        const qsizetype end = bytes.indexOf("?>");
        const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
        const qsizetype at = declaration.indexOf("encoding");
        if (at >= 0) {
            qsizetype q = at + 8;
            while (q < declaration.size() && (declaration[q] == ' ' || declaration[q] == '='))
                ++q;
            const char quote = q < declaration.size() ? declaration[q] : '\0';
            const qsizetype close =
                quote == '"' || quote == '\'' ? declaration.indexOf(quote, q + 1) : -1;
            if (close < 0) {
                *error = QStringLiteral("fehlerhafte XML-Deklaration");
                return false;
            }
            const QByteArray name = declaration.mid(q + 1, close - q - 1).toLower();
            // A declared UTF-8 packet is decoded strictly. Only an undeclared packet may fall back
            // to the code page.
            if (name == "utf-8" || name == "utf8")
                return strictUtf8(bytes);
            // Latin-1 and US-ASCII declarations are read through the Windows-1252 table too.
            if (name == "windows-1252" || name == "cp1252" || name == "iso-8859-1" ||
                name == "latin1" || name == "us-ascii") {
                *text = fromWindows1252(bytes);
                return true;
            }
            *error = QStringLiteral("Zeichensatz \"%1\" wird nicht unterstützt")
                         .arg(QString::fromLatin1(name));
            return false;
        }
    }
    // Without a declaration, valid UTF-8 wins and anything else is read as code page. The writer
    // relies on this order when it avoids output that is valid UTF-8 with high bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8.decode(bytes);
    if (utf8.hasError())
        *text = fromWindows1252(bytes);
    return true;
}

// A cursor, m_pos, moves forward through m_text. Each read method starts at the cursor and leaves
// it after what it consumed. m_text is a reference, and attribute views point into it, so the text
// must outlive the parser.
class PacketParser {
public:
    // keepValues false reads and checks every value but keeps only the fields and the count.
    PacketParser(const QString& text, bool keepValues) : m_text(text), m_keepValues(keepValues) {}

    // The root must be DATAPACKET with exactly one METADATA, then at most one ROWDATA, in that
    // order. ROWDATA may be absent, which reads as zero rows.
    bool parse(DataPacketContent* content) {
        m_content = content;
        if (!readProlog())
            return false;
        Tag root;
        if (!readStartTag(root))
            return false;
        if (root.name != QLatin1String("DATAPACKET"))
            return fail(QStringLiteral("DATAPACKET erwartet"), root.position);
        bool haveMetadata = false;
        bool haveRows = false;
        if (root.selfClosing)
            return fail(QStringLiteral("METADATA fehlt"), root.position);
        for (;;) {
            Tag child;
            bool ended = false;
            if (!nextChild(root.name, child, ended))
                return false;
            if (ended)
                break;
            // ROWDATA before METADATA fails as an unexpected element, so the fields are always
            // known before any row value is converted.
            if (child.name == QLatin1String("METADATA") && !haveMetadata) {
                haveMetadata = true;
                if (!readMetadata(child))
                    return false;
            } else if (child.name == QLatin1String("ROWDATA") && haveMetadata && !haveRows) {
                haveRows = true;
                if (!readRows(child))
                    return false;
            } else {
                return fail(QStringLiteral("unerwartetes Element <%1>").arg(child.name),
                            child.position);
            }
        }
        if (!haveMetadata)
            return fail(QStringLiteral("METADATA fehlt"), root.position);
        // After the root's end tag only whitespace, comments and processing instructions may
        // follow.
        if (!skipMisc())
            return false;
        if (m_pos < m_text.size())
            return fail(QStringLiteral("Daten nach dem Ende des Pakets"), m_pos);
        return true;
    }

    const QString& error() const { return m_error; }

private:
    bool fail(const QString& what, qsizetype position) {
        if (m_error.isEmpty()) {
            const qsizetype at = std::min(position, m_text.size());
            const qsizetype line = QStringView(m_text).left(at).count(u'\n') + 1;
            m_error = QStringLiteral("Zeile %1: %2").arg(line).arg(what);
        }
        return false;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Compares through a view, so no substring is copied.
    bool startsWith(QLatin1String s) const { return QStringView(m_text).mid(m_pos).startsWith(s); }

    void skipSpace() {
        while (m_pos < m_text.size() && isXmlSpace(m_text[m_pos]))
            ++m_pos;
    }

    static bool isXmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    // Whitespace, comments and processing instructions between elements.
    bool skipMisc() {
        // Comments and processing instructions are skipped whole. A "<!" that opens no comment is
        // left at the cursor for the caller to report.
        for (;;) {
            skipSpace();
            if (startsWith(QLatin1String("<!--"))) {
                const qsizetype end = m_text.indexOf(QLatin1String("-->"), m_pos + 4);
                if (end < 0)
                    return fail(QStringLiteral("Kommentar ohne Ende"), m_pos);
                m_pos = end + 3;
            } else if (startsWith(QLatin1String("<?"))) {
                const qsizetype end = m_text.indexOf(QLatin1String("?>"), m_pos + 2);
                if (end < 0)
                    return fail(QStringLiteral("Verarbeitungsanweisung ohne Ende"), m_pos);
                m_pos = end + 2;
            } else {
                return true;
            }
        }
    }

    // A leading U+FEFF left in the text is skipped. The XML declaration is a "<?" and is passed
    // over by skipMisc.
    bool readProlog() {
        if (!m_text.isEmpty() && m_text[0] == QChar(0xFEFF))
            m_pos = 1;
        if (!skipMisc())
            return false;
        if (startsWith(QLatin1String("<!")))
            return fail(QStringLiteral("DOCTYPE und CDATA werden nicht unterstützt"), m_pos);
        if (atEnd())
            return fail(QStringLiteral("leere Datei"), m_pos);
        return true;
    }

    // Reads up to the first delimiter without checking which characters make up the name. At a
    // delimiter it returns an empty view, which callers report.
    QStringView readName() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (isXmlSpace(c) || c == u'=' || c == u'>' || c == u'/' || c == u'<' || c == u'"' ||
                c == u'\'' || c == u'&')
                break;
            ++m_pos;
        }
        return QStringView(m_text).mid(start, m_pos - start);
    }

    // The cursor stands on "&". The ";" must lie at most 12 characters ahead, otherwise the
    // reference fails at once. For example, "&#x1F600;" gives the name "#x1F600".
    bool readReference(QString& out) {
        const qsizetype start = m_pos;
        const qsizetype semicolon = m_text.indexOf(u';', m_pos);
        if (semicolon < 0 || semicolon - m_pos > 12)
            return fail(QStringLiteral("fehlerhafte Entität"), start);
        const QStringView name = QStringView(m_text).mid(m_pos + 1, semicolon - m_pos - 1);
        m_pos = semicolon + 1;
        if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"amp")
            out += u'&';
        else if (name == u"apos")
            out += u'\'';
        else if (name == u"quot")
            out += u'"';
        else if (name.startsWith(u'#') && name.size() > 1) {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            const QStringView digits = name.mid(hex ? 2 : 1);
            bool ok = !digits.isEmpty();
            // Only digits, plus a to f when hexadecimal, are allowed, so signs or spaces that
            // toUInt might take are refused first.
            for (QChar c : digits) {
                if (!(c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c))))
                    ok = false;
            }
            const uint code = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
            if (!ok || code > 0x10FFFF)
                return fail(QStringLiteral("ungültiger Zeichenverweis &%1;").arg(name), start);
            // A code point above U+FFFF is added as its two surrogates, because the text is
            // UTF-16.
            if (code > 0xFFFF) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(char16_t(code));
            }
        } else {
            return fail(QStringLiteral("unbekannte Entität &%1;").arg(name), start);
        }
        return true;
    }

    // The cursor stands on the opening quote, and the value must close with the same kind of
    // quote. The fast path stops at "&", "<" or whitespace. The slow path then copies what was
    // scanned so far and goes on from that point.
    bool readAttributeValue(Attribute& attribute) {
        const QChar quote = m_text[m_pos++];
        const qsizetype start = m_pos;
        // Fast path: a value without references or line breaks is taken as it stands.
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == quote) {
                attribute.raw = QStringView(m_text).mid(start, m_pos - start);
                ++m_pos;
                return true;
            }
            if (c == u'&' || c == u'<' || isXmlSpace(c))
                break;
            ++m_pos;
        }
        attribute.isDecoded = true;
        QString& out = attribute.decoded;
        out = m_text.mid(start, m_pos - start);
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == quote) {
                ++m_pos;
                return true;
            }
            if (c == u'<')
                return fail(QStringLiteral("\"<\" in einem Attributwert"), m_pos);
            if (c == u'&') {
                if (!readReference(out))
                    return false;
                continue;
            }
            // Literal line breaks and tabs read as blanks, as in any XML attribute.
            if (c == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n')
                ++m_pos;
            out += isXmlSpace(c) ? QChar(u' ') : c;
            ++m_pos;
        }
        // The text ended before the closing quote.
        return fail(QStringLiteral("Attributwert ohne Ende"), start);
    }

    // The cursor must stand on "<". Attributes follow the name until ">" or "/>". Each attribute
    // needs "=" and a quoted value, with optional whitespace around "=".
    bool readStartTag(Tag& tag) {
        tag.position = m_pos;
        if (atEnd())
            return fail(QStringLiteral("unerwartetes Dateiende"), m_pos);
        if (m_text[m_pos] != u'<')
            return fail(QStringLiteral("Element erwartet"), m_pos);
        ++m_pos;
        tag.name = readName();
        if (tag.name.isEmpty())
            return fail(QStringLiteral("Elementname fehlt"), m_pos);
        for (;;) {
            skipSpace();
            if (atEnd())
                return fail(QStringLiteral("unerwartetes Dateiende"), m_pos);
            const QChar c = m_text[m_pos];
            if (c == u'>') {
                ++m_pos;
                return true;
            }
            if (c == u'/') {
                if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != u'>')
                    return fail(QStringLiteral("\"/>\" erwartet"), m_pos);
                m_pos += 2;
                tag.selfClosing = true;
                return true;
            }
            const qsizetype at = m_pos;
            Attribute attribute;
            attribute.name = readName();
            if (attribute.name.isEmpty())
                return fail(QStringLiteral("Attributname erwartet"), at);
            skipSpace();
            if (atEnd() || m_text[m_pos] != u'=')
                return fail(QStringLiteral("\"=\" erwartet"), m_pos);
            ++m_pos;
            skipSpace();
            if (atEnd() || (m_text[m_pos] != u'"' && m_text[m_pos] != u'\''))
                return fail(QStringLiteral("Attributwert erwartet"), m_pos);
            if (!readAttributeValue(attribute))
                return false;
            tag.attributes.push_back(std::move(attribute));
        }
    }

    // The next child element of the open element `parent`, or its end tag (ended).
    bool nextChild(QStringView parent, Tag& child, bool& ended) {
        // Between elements only whitespace, comments and processing instructions are allowed. An
        // end tag must carry exactly the parent's name, and any other text fails as unexpected
        // text.
        if (!skipMisc())
            return false;
        if (atEnd())
            return fail(QStringLiteral("unerwartetes Dateiende, </%1> fehlt").arg(parent), m_pos);
        if (startsWith(QLatin1String("</"))) {
            const qsizetype at = m_pos;
            m_pos += 2;
            const QStringView name = readName();
            skipSpace();
            if (name != parent || atEnd() || m_text[m_pos] != u'>')
                return fail(QStringLiteral("</%1> erwartet").arg(parent), at);
            ++m_pos;
            ended = true;
            return true;
        }
        if (startsWith(QLatin1String("<!")))
            return fail(QStringLiteral("DOCTYPE und CDATA werden nicht unterstützt"), m_pos);
        if (m_text[m_pos] != u'<')
            return fail(QStringLiteral("unerwarteter Text"), m_pos);
        return readStartTag(child);
    }

    // Reads and discards the element's content while still checking that every end tag matches.
    // Recursion depth counts from the element skipped first.
    bool skipElement(const Tag& tag, int depth = 0) {
        if (tag.selfClosing)
            return true;
        if (depth > kMaxDepth)
            return fail(QStringLiteral("zu tief verschachtelt"), tag.position);
        for (;;) {
            Tag child;
            bool ended = false;
            if (!nextChild(tag.name, child, ended))
                return false;
            if (ended)
                return true;
            if (!skipElement(child, depth + 1))
                return false;
        }
    }

    // The first FIELDS is read. A second FIELDS, PARAMS and any other child are read and
    // discarded. At least one field must result.
    bool readMetadata(const Tag& metadata) {
        if (metadata.selfClosing)
            return fail(QStringLiteral("FIELDS fehlt"), metadata.position);
        bool haveFields = false;
        for (;;) {
            Tag child;
            bool ended = false;
            if (!nextChild(metadata.name, child, ended))
                return false;
            if (ended)
                break;
            if (child.name == QLatin1String("FIELDS") && !haveFields) {
                haveFields = true;
                if (!readFields(child))
                    return false;
            } else if (!skipElement(child)) {
                return false; // PARAMS and what else a writer puts there carry nothing we use
            }
        }
        if (!haveFields || m_content->fields.isEmpty())
            return fail(QStringLiteral("keine Felder definiert"), metadata.position);
        return true;
    }

    // Only FIELD children are allowed. Each FIELD's own content is passed to skipElement after its
    // attributes have been read.
    bool readFields(const Tag& fields) {
        if (fields.selfClosing)
            return true;
        for (;;) {
            Tag child;
            bool ended = false;
            if (!nextChild(fields.name, child, ended))
                return false;
            if (ended)
                return true;
            if (child.name != QLatin1String("FIELD"))
                return fail(QStringLiteral("FIELD erwartet"), child.position);
            if (!readField(child) || !skipElement(child))
                return false;
        }
    }

    // attrname is the key the row attributes use. The field's name comes from fieldname when that
    // is non-empty, otherwise from attrname. The type and subtype compare case-insensitively.
    bool readField(const Tag& tag) {
        const Attribute* attrNameAttribute = tag.find(QLatin1String("attrname"));
        const Attribute* typeAttribute = tag.find(QLatin1String("fieldtype"));
        if (!attrNameAttribute || attrNameAttribute->value().isEmpty() || !typeAttribute)
            return fail(QStringLiteral("FIELD ohne attrname oder fieldtype"), tag.position);
        const QString attrName = attrNameAttribute->text();
        const QString type = typeAttribute->text();
        const Attribute* fieldName = tag.find(QLatin1String("fieldname"));
        const Attribute* subtypeAttribute = tag.find(QLatin1String("SUBTYPE"));
        const QString subtype = subtypeAttribute ? subtypeAttribute->text().toLower() : QString();
        // Answers false for an attribute that is absent, not a number, or zero or below. *value
        // then holds 0 or the parsed number.
        auto number = [&](const char* attribute, int* value) {
            const Attribute* a = tag.find(QLatin1String(attribute));
            bool ok = false;
            *value = a ? a->value().toInt(&ok) : 0;
            return ok && *value > 0;
        };
        FieldDef def;
        def.name = fieldName && !fieldName->value().isEmpty() ? fieldName->text() : attrName;
        const QString nameProblem = FieldNameProblem(def.name);
        if (!nameProblem.isEmpty())
            return fail(nameProblem, tag.position);
        const QString t = type.toLower();
        if (t == u"string" || t == u"string.uni") {
            def.type = FieldType::String;
            // A text field without a positive WIDTH is refused.
            if (!number("WIDTH", &def.size))
                return fail(QStringLiteral("Textfeld \"%1\" ohne WIDTH").arg(def.name),
                            tag.position);
        } else if (t == u"i1" || t == u"ui1" || t == u"i2") {
            def.type = FieldType::SmallInt;
        } else if (t == u"ui2") {
            def.type = FieldType::Word;
        } else if (t == u"i4") {
            def.type = subtype == u"autoinc" ? FieldType::AutoInc : FieldType::Integer;
        } else if (t == u"ui4" || t == u"i8") {
            def.type = FieldType::LargeInt;
        } else if (t == u"r8" || t == u"r4") {
            def.type = subtype == u"money" ? FieldType::Currency : FieldType::Float;
        } else if (t == u"fixed" || t == u"fixedfmt") {
            def.type = FieldType::Bcd;
            // For Bcd, DECIMALS defaults to 0 and WIDTH to 32, the same width the writer puts in
            // for a precision of 0 or less.
            if (!number("DECIMALS", &def.size))
                def.size = 0;
            if (!number("WIDTH", &def.precision))
                def.precision = 32;
        } else if (t == u"boolean") {
            def.type = FieldType::Boolean;
        } else if (t == u"date") {
            def.type = FieldType::Date;
        } else if (t == u"time") {
            def.type = FieldType::Time;
        } else if (t == u"datetime" || t == u"sqldatetime") {
            def.type = FieldType::DateTime;
        } else if (t == u"bin.hex") {
            if (subtype == u"text" || subtype == u"widetext")
                def.type = FieldType::Memo;
            else if (subtype == u"formatted")
                def.type = FieldType::FormattedMemo;
            else
                def.type = FieldType::Blob;
        } else {
            return fail(QStringLiteral("Feldtyp \"%1\" wird nicht unterstützt").arg(type),
                        tag.position);
        }
        const Attribute* required = tag.find(QLatin1String("required"));
        // Only "true", in any case, makes a field required. Any other value, or none, leaves it
        // optional.
        def.required = required && required->value().compare(u"true", Qt::CaseInsensitive) == 0;
        // Names are told apart as the data set does, by their lower case.
        const QString lowered = def.name.toLower();
        // Two fields clash when their names differ only in case ("Kurs" and "kurs") or when they
        // share an attrname.
        if (m_loweredNames.contains(lowered) || m_attrIndex.contains(attrName))
            return fail(QStringLiteral("Feld \"%1\" ist doppelt").arg(def.name), tag.position);
        m_loweredNames.insert(lowered);
        // The index is the position in m_attrNames, and therefore in m_content->fields, since both
        // grow together here.
        m_attrIndex.insert(attrName, int(m_attrNames.size()));
        m_content->fields.append(def);
        m_attrNames.push_back(attrName);
        return true;
    }

    // Fills a row buffer from each ROW's attributes and applies the change log before rows are
    // counted. An attribute that names no field carries no value.
    bool readRows(const Tag& rowData) {
        if (rowData.selfClosing)
            return true;
        const size_t fieldCount = size_t(m_content->fields.size());
        std::vector<QVariant> original; // a changed row's original, waiting for its change
        bool haveOriginal = false;
        std::vector<QVariant> row(fieldCount);
        std::vector<char> present(fieldCount);
        // Moves the values into cells only when values are kept, and counts the row in every case.
        auto addRow = [&](std::vector<QVariant>& values) {
            for (QVariant& v : values) {
                if (!m_keepValues)
                    break;
                m_content->cells.push_back(std::move(v));
            }
            ++m_content->rowCount;
        };
        for (;;) {
            Tag child;
            bool ended = false;
            if (!nextChild(rowData.name, child, ended))
                return false;
            if (ended)
                break;
            if (child.name != QLatin1String("ROW"))
                return fail(QStringLiteral("ROW erwartet"), child.position);
            // Every field starts null, so a field without an attribute in this ROW stays null.
            row.assign(fieldCount, QVariant());
            present.assign(fieldCount, 0);
            int rowState = 0;
            size_t expected = 0;
            for (Attribute& a : child.attributes) {
                // expected is the index after the last matched field. Attributes in field order,
                // as the writer puts them, therefore match without a hash lookup.
                const int f = fieldOf(a.name, expected);
                if (f < 0) {
                    // A RowState that does not read as a non-negative number fails. All other
                    // attributes that name no field are ignored.
                    if (a.name == QLatin1String("RowState") && !readRowState(a.value(), &rowState))
                        return fail(QStringLiteral("ungültiger RowState \"%1\"").arg(a.value()),
                                    child.position);
                    continue; // attributes of no field carry nothing we keep
                }
                // The same field twice in one ROW is refused.
                if (present[size_t(f)])
                    return fail(QStringLiteral("Attribut \"%1\" ist doppelt").arg(a.name),
                                child.position);
                present[size_t(f)] = 1;
                expected = size_t(f) + 1;
                const FieldDef& def = m_content->fields[f];
                QString problem;
                if (!convert(def, a, row[size_t(f)], &problem))
                    return fail(QStringLiteral("Feld \"%1\": %2").arg(def.name, problem),
                                child.position);
            }
            // Anything nested inside a ROW is read and discarded.
            if (!skipElement(child))
                return false;
            // Change-log rows: 1 original of a changed row, 2 deleted, 4 inserted, 8 changed.
            if (rowState & 2) {
                haveOriginal = false;
                continue;
            }
            // Rows with states 1 then 8 give one row: the original's values, with each field the
            // changed row carries taking the changed value.
            if ((rowState & 8) && haveOriginal) {
                for (size_t i = 0; i < fieldCount; ++i) {
                    if (present[i])
                        original[i] = std::move(row[i]);
                }
                addRow(original);
                haveOriginal = false;
                continue;
            }
            // A waiting original followed by a row that is not its change is added as it stands,
            // before the current row.
            if (haveOriginal) {
                addRow(original);
                haveOriginal = false;
            }
            if (rowState & 1) {
                original = row;
                haveOriginal = true;
            } else {
                addRow(row);
            }
        }
        // An original still waiting when ROWDATA ends is kept as it stands.
        if (haveOriginal)
            addRow(original);
        return true;
    }

    // Surrounding whitespace is allowed. Only the bits 1, 2 and 8 change how a row is treated.
    static bool readRowState(QStringView text, int* state) {
        bool ok = false;
        *state = text.trimmed().toInt(&ok);
        return ok && *state >= 0;
    }

    // Returns -1 when the name belongs to no field.
    int fieldOf(QStringView name, size_t expected) const {
        if (expected < m_attrNames.size() && m_attrNames[expected] == name)
            return int(expected);
        // Hashed, so a packet of many fields (or a row of many stray attributes) stays linear.
        return m_attrIndex.value(name.toString(), -1);
    }

    // C notation ("-1.5E20"), whatever the process locale.
    static bool readFloat(QStringView text, double* value) {
        // Copies the text to ASCII so std::from_chars can read it, which ignores the locale.
        // Characters outside C notation fail first, so "inf" and "nan" never reach it.
        char buffer[64];
        if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
                  c == u'E'))
                return false;
            buffer[i] = char(c.unicode());
        }
        // from_chars does not take a leading "+", so it is skipped here.
        const char* begin = buffer + (buffer[0] == '+' ? 1 : 0);
        const char* end = buffer + text.size();
        const auto result = std::from_chars(begin, end, *value);
        // The whole text must be consumed and the result finite. A value too large for a double,
        // such as "1E400", fails in from_chars.
        return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
    }

    // Only ASCII digits are taken, and empty text fails. The callers pass at most five digits.
    static bool readDigits(QStringView text, int* value) {
        int v = 0;
        for (QChar c : text) {
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c.unicode() - u'0');
        }
        *value = v;
        return !text.isEmpty();
    }

    // Exactly eight digits, yyyymmdd. QDate rejects a day that does not exist, such as 20150230.
    static bool readDate(QStringView text, QDate* date) {
        int y = 0, m = 0, d = 0;
        if (text.size() != 8 || !readDigits(text.left(4), &y) || !readDigits(text.mid(4, 2), &m) ||
            !readDigits(text.mid(6, 2), &d))
            return false;
        *date = QDate(y, m, d);
        return date->isValid();
    }

    // hh:mm:sssss (seconds * 1000 + milliseconds) or hh:mm:ss.
    static bool readTime(QStringView text, QTime* time) {
        // With 11 characters the last five digits hold seconds * 1000 + milliseconds:
        // "14:05:09250" gives s = 9250, that is 9 s and 250 ms. With 8 characters they are plain
        // seconds. A group such as 99999 yields 99 seconds and fails isValid.
        int h = 0, m = 0, s = 0;
        if ((text.size() != 11 && text.size() != 8) || text[2] != u':' || text[5] != u':' ||
            !readDigits(text.left(2), &h) || !readDigits(text.mid(3, 2), &m) ||
            !readDigits(text.mid(6), &s))
            return false;
        *time = text.size() == 11 ? QTime(h, m, s / 1000, s % 1000) : QTime(h, m, s);
        return time->isValid();
    }

    // Converts one attribute to the stored form of its field. On failure it sets *problem and
    // returns false, and the caller adds the field name and line.
    static bool convert(const FieldDef& def, const Attribute& attribute, QVariant& out,
                        QString* problem) {
        const QStringView text = attribute.value();
        switch (def.type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::FormattedMemo:
            // Empty text leaves a text field null, so an empty string and a missing attribute read
            // the same.
            if (!text.isEmpty())
                out = QVariant(attribute.text());
            return true;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt:
        case FieldType::AutoInc: {
            qlonglong v = 0;
            if (!FieldValues::readInteger(text, &v)) {
                *problem = QStringLiteral("\"%1\" ist keine ganze Zahl").arg(text);
                return false;
            }
            try {
                // fromVariant throws DataSetError for a number the field type cannot hold. Its
                // message becomes the problem.
                out = FieldValues::fromVariant(def, QVariant(v));
            } catch (const DataSetError& e) {
                *problem = e.message();
                return false;
            }
            return true;
        }
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd: {
            double v = 0;
            if (!readFloat(text, &v)) {
                *problem = QStringLiteral("\"%1\" ist keine Zahl").arg(text);
                return false;
            }
            // Float, Currency and Bcd are all kept as a double.
            out = QVariant(v);
            return true;
        }
        case FieldType::Boolean:
            if (text.compare(u"true", Qt::CaseInsensitive) == 0) {
                out = QVariant(true);
            } else if (text.compare(u"false", Qt::CaseInsensitive) == 0) {
                out = QVariant(false);
            } else {
                *problem = QStringLiteral("\"%1\" ist kein Wahrheitswert").arg(text);
                return false;
            }
            return true;
        case FieldType::Date: {
            QDate d;
            if (!readDate(text, &d)) {
                *problem = QStringLiteral("\"%1\" ist kein Datum").arg(text);
                return false;
            }
            out = QVariant(d);
            return true;
        }
        case FieldType::Time: {
            QTime t;
            if (!readTime(text, &t)) {
                *problem = QStringLiteral("\"%1\" ist keine Uhrzeit").arg(text);
                return false;
            }
            out = QVariant(t);
            return true;
        }
        case FieldType::DateTime: {
            QDate d;
            QTime t(0, 0);
            const QStringView view = text;
            // Eight characters are a date at midnight. Otherwise a "T" at index 8 separates the
            // date from a time in either form readTime takes, as in "20150303T14:05:09250".
            const bool ok = view.size() == 8
                                ? readDate(view, &d)
                                : view.size() > 9 && view[8] == u'T' &&
                                      readDate(view.left(8), &d) && readTime(view.mid(9), &t);
            if (!ok) {
                *problem = QStringLiteral("\"%1\" ist kein Zeitpunkt").arg(text);
                return false;
            }
            // Read as UTC. The writer writes the date and time parts as they stand, without any
            // zone.
            out = QVariant(QDateTime(d, t, Qt::UTC));
            return true;
        }
        case FieldType::Blob: {
            // Any character outside base64 makes decoding fail rather than being skipped. An empty
            // result leaves the field null.
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                *problem = QStringLiteral("ungültige Binärdaten");
                return false;
            }
            if (!decoded.decoded.isEmpty())
                out = QVariant(decoded.decoded);
            return true;
        }
        }
        return false;
    }

    // Text the parser reads from. A reference, so readPacket's local QString must outlive the
    // parser.
    const QString& m_text;
    const bool m_keepValues;
    qsizetype m_pos = 0;
    QString m_error;
    DataPacketContent* m_content = nullptr;
    // attrname of each field in file order, parallel to m_content->fields. fieldOf's fast path
    // reads it.
    std::vector<QString> m_attrNames;
    QHash<QString, int> m_attrIndex;
    // Lower-cased field names, used to refuse names that differ only in case.
    QSet<QString> m_loweredNames;
};

} // namespace

namespace {

// content is reset first, and the parse goes into a local value that is moved out only on success,
// so a failure leaves content empty. error may be null.
bool readPacket(const QByteArray& bytes, bool keepValues, DataPacketContent* content,
                QString* error) {
    *content = DataPacketContent();
    QString text;
    QString problem;
    if (!decodePacket(bytes, &text, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    DataPacketContent result;
    PacketParser parser(text, keepValues);
    if (!parser.parse(&result)) {
        if (error)
            *error = parser.error();
        return false;
    }
    *content = std::move(result);
    return true;
}

} // namespace

bool ReadDataPacket(const QByteArray& bytes, DataPacketContent* content, QString* error) {
    // Keeps every value in cells.
    return readPacket(bytes, true, content, error);
}

bool CheckDataPacket(const QByteArray& bytes, DataPacketContent* structure, QString* error) {
    // Converts every value but keeps none, so a damaged value still fails while cells stays empty.
    return readPacket(bytes, false, structure, error);
}
