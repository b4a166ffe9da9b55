// Writing XML data packets; the reader is in DataPacketReader.cpp.

#include "core/DataPacket.h"

#include "core/DataSetValues.h"
#include "core/TextEncoding.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <cstdio>
#include <cstring>

namespace {

// Escapes and encodes through a small buffer that is appended in pieces. With asciiOnly every
// character outside ASCII becomes a reference.
void appendEscaped(QByteArray& out, QStringView text, bool asciiOnly = false) {
    char buffer[512];
    char* p = buffer;
    auto put = [&p](const char* literal, size_t length) {
        std::memcpy(p, literal, length);
        p += length;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (p - buffer > qsizetype(sizeof buffer) - 16) {
            out.append(buffer, p - buffer);
            p = buffer;
        }
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'<':
            put("&lt;", 4);
            continue;
        case u'>':
            put("&gt;", 4);
            continue;
        case u'&':
            put("&amp;", 5);
            continue;
        case u'\'':
            put("&apos;", 6);
            continue;
        case u'"':
            put("&quot;", 6);
            continue;
        case u'\r':
            put("&#013;", 6);
            continue;
        case u'\n':
            put("&#010;", 6);
            continue;
        case u'\t':
            put("&#009;", 6);
            continue;
        case u'\\':
            put("&#092;", 6);
            continue;
        default:
            break;
        }
        const int byte = u < 0x80 ? int(u) : asciiOnly ? -1 : TextEncoding::windows1252Byte(c);
        if (byte >= 0) {
            *p++ = char(byte);
            continue;
        }
        char32_t codePoint = u;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        p += std::snprintf(p, 16, "&#%u;", unsigned(codePoint));
    }
    out.append(buffer, p - buffer);
}

void appendPadded(QByteArray& out, int value, int width) {
    const QByteArray digits = QByteArray::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += '0';
    out += digits;
}

void appendDate(QByteArray& out, const QDate& d) {
    appendPadded(out, d.year(), 4);
    appendPadded(out, d.month(), 2);
    appendPadded(out, d.day(), 2);
}

void appendTime(QByteArray& out, const QTime& t) {
    appendPadded(out, t.hour(), 2);
    out += ':';
    appendPadded(out, t.minute(), 2);
    out += ':';
    appendPadded(out, t.second() * 1000 + t.msec(), 5);
}

// At most 16 significant digits, "." and an exponent written "E20" / "E-5".
void appendFloat(QByteArray& out, double v) {
    const QByteArray g = QByteArray::number(v, 'g', 16);
    const qsizetype e = g.indexOf('e');
    if (e < 0) {
        out += g;
        return;
    }
    out += g.left(e);
    out += 'E';
    out += QByteArray::number(g.mid(e + 1).toInt());
}

void appendValue(QByteArray& out, FieldType type, const QVariant& v, bool asciiOnly) {
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        appendEscaped(out, FieldValues::textOf(v), asciiOnly);
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        out += QByteArray::number(FieldValues::integerOf(v));
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd:
        appendFloat(out, FieldValues::floatOf(v));
        break;
    case FieldType::Boolean:
        out += v.toBool() ? "TRUE" : "FALSE";
        break;
    case FieldType::Date:
        appendDate(out, v.toDate());
        break;
    case FieldType::Time:
        appendTime(out, v.toTime());
        break;
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        appendDate(out, dt.date());
        if (dt.time() != QTime(0, 0)) {
            out += 'T';
            appendTime(out, dt.time());
        }
        break;
    }
    case FieldType::Blob:
        out += v.toByteArray().toBase64();
        break;
    }
}

void appendFieldType(QByteArray& out, const FieldDef& def) {
    auto attribute = [&out](const char* name, const QByteArray& value) {
        out += ' ';
        out += name;
        out += "=\"";
        out += value;
        out += '"';
    };
    const char* type = "string";
    const char* subtype = nullptr;
    switch (def.type) {
    case FieldType::String:
        break;
    case FieldType::SmallInt:
        type = "i2";
        break;
    case FieldType::Integer:
    case FieldType::AutoInc:
        type = "i4";
        break;
    case FieldType::Word:
        type = "ui2";
        break;
    case FieldType::LargeInt:
        type = "i8";
        break;
    case FieldType::Float:
        type = "r8";
        break;
    case FieldType::Currency:
        type = "r8";
        subtype = "Money";
        break;
    case FieldType::Bcd:
        type = "fixed";
        break;
    case FieldType::Boolean:
        type = "boolean";
        break;
    case FieldType::Date:
        type = "date";
        break;
    case FieldType::Time:
        type = "time";
        break;
    case FieldType::DateTime:
        type = "dateTime";
        break;
    case FieldType::Memo:
        type = "bin.hex";
        subtype = "Text";
        break;
    case FieldType::FormattedMemo:
        type = "bin.hex";
        subtype = "Formatted";
        break;
    case FieldType::Blob:
        type = "bin.hex";
        subtype = "Binary";
        break;
    }
    attribute("fieldtype", type);
    if (def.type == FieldType::AutoInc) {
        attribute("readonly", "true");
        subtype = "Autoinc";
    }
    if (def.required)
        attribute("required", "true");
    if (subtype)
        attribute("SUBTYPE", subtype);
    if (def.type == FieldType::String)
        attribute("WIDTH", QByteArray::number(def.size));
    if (def.type == FieldType::Bcd) {
        attribute("DECIMALS", QByteArray::number(def.size));
        attribute("WIDTH", QByteArray::number(def.precision > 0 ? def.precision : 32));
    }
}

// Field names become attribute names of the rows; a name that cannot be one is written under
// a stand-in name, with the real one in "fieldname".
bool isPlainName(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ||
            TextEncoding::windows1252Byte(c) < 0)
            return false;
    }
    return true;
}

QList<QByteArray> attributeNames(const FieldDefs& fields, bool asciiOnly) {
    QSet<QString> taken;
    for (const FieldDef& def : fields) {
        if (isPlainName(def.name))
            taken.insert(def.name.toLower());
    }
    QList<QByteArray> names;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& name = fields[i].name;
        QString attr = name;
        if (!isPlainName(name)) {
            attr = QStringLiteral("_F%1").arg(i);
            while (taken.contains(attr.toLower()))
                attr += u'_';
            taken.insert(attr.toLower());
        }
        QByteArray encoded;
        appendEscaped(encoded, attr, asciiOnly);
        names.append(encoded);
    }
    return names;
}

} // namespace

namespace {

QByteArray writePacket(const FieldDefs& fields, qsizetype rowCount,
                       const std::function<const QVariant*(qsizetype)>& rowAt, bool asciiOnly) {
    const QList<QByteArray> attrs = attributeNames(fields, asciiOnly);
    QByteArray out;
    out.reserve(256 + fields.size() * 64 + rowCount * (16 + fields.size() * 24));
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        out += "<FIELD attrname=\"";
        out += attrs[i];
        out += '"';
        if (!isPlainName(fields[i].name)) {
            out += " fieldname=\"";
            appendEscaped(out, fields[i].name, asciiOnly);
            out += '"';
        }
        appendFieldType(out, fields[i]);
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (qsizetype r = 0; r < rowCount; ++r) {
        const QVariant* row = rowAt(r);
        out += "<ROW";
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!row[i].isValid())
                continue;
            out += ' ';
            out += attrs[i];
            out += "=\"";
            appendValue(out, fields[i].type, row[i], asciiOnly);
            out += '"';
        }
        out += "/>";
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

// True when the bytes hold characters outside ASCII and are well-formed UTF-8 all the same.
bool isValidUtf8WithHighBytes(const QByteArray& bytes) {
    bool high = false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const uchar b = *p++;
        if (b < 0x80)
            continue;
        high = true;
        int follow;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (end - p < follow)
            return false;
        for (int i = 0; i < follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        p += follow;
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        if ((follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return high;
}

} // namespace

QByteArray WriteDataPacket(const FieldDefs& fields, qsizetype rowCount,
                           const std::function<const QVariant*(qsizetype)>& rowAt) {
    QByteArray out = writePacket(fields, rowCount, rowAt, false);
    // Readers take a packet without encoding declaration for UTF-8 when it is valid UTF-8;
    // code-page bytes that happen to look like UTF-8 (such as "Ã¤") would be misread, so such
    // a packet is written with references for everything outside ASCII.
    if (isValidUtf8WithHighBytes(out))
        out = writePacket(fields, rowCount, rowAt, true);
    return out;
}
