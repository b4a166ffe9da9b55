// Writing XML data packets; the reader is in DataPacketReader.cpp.

#include "core/DataPacket.h"

#include "core/DataSetValues.h"
#include "core/TextEncoding.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Escapes and encodes through a small buffer that is appended in pieces. With asciiOnly every
// character outside ASCII becomes a reference.
void appendEscaped(QByteArray& out, QStringView text, bool asciiOnly = false) {
    // Every step writes at most 16 bytes: a named escape takes up to 6, and a numeric reference
    // such as "&#1114111;" takes up to 10 plus the terminating zero that snprintf adds. The check
    // at the top of the loop flushes the buffer into out once fewer than 16 bytes are free, so no
    // single write can run past the buffer.
    char buffer[512];
    char* p = buffer;
    auto put = [&p](const char* literal, size_t length) {
        std::memcpy(p, literal, length);
        p += length;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Flushing before a character rather than after keeps the last flush at the end as the
        // only other place the buffer is emptied.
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
        // An ASCII character is its own byte. Otherwise, in code-page mode, windows1252Byte
        // answers the character's byte or a negative value when the code page has none. In
        // asciiOnly mode -1 forces a reference for everything from U+0080 up.
        const int byte = u < 0x80 ? int(u) : asciiOnly ? -1 : TextEncoding::windows1252Byte(c);
        if (byte >= 0) {
            *p++ = char(byte);
            continue;
        }
        char32_t codePoint = u;
        // A valid surrogate pair becomes one reference to the full code point, consuming both
        // units: U+1F600 is written "&#128512;", not as two references. Any other unit is written
        // as a reference to its own value.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        // snprintf returns the number of characters written, which advances p past the reference
        // without its terminating zero.
        p += std::snprintf(p, 16, "&#%u;", unsigned(codePoint));
    }
    out.append(buffer, p - buffer);
}

// Pads on the left with zeros up to width: 7 with width 2 gives "07". A value with more digits
// than width is written whole.
void appendPadded(QByteArray& out, int value, int width) {
    const QByteArray digits = QByteArray::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += '0';
    out += digits;
}

// Written as yyyymmdd with no separators: 3 March 2015 becomes "20150303".
void appendDate(QByteArray& out, const QDate& d) {
    appendPadded(out, d.year(), 4);
    appendPadded(out, d.month(), 2);
    appendPadded(out, d.day(), 2);
}

// Seconds and milliseconds share one five-digit group, second * 1000 + msec: 14:05:09.250 gives 9
// * 1000 + 250 = 9250, padded to "09250", so the text is "14:05:09250".
void appendTime(QByteArray& out, const QTime& t) {
    appendPadded(out, t.hour(), 2);
    out += ':';
    appendPadded(out, t.minute(), 2);
    out += ':';
    appendPadded(out, t.second() * 1000 + t.msec(), 5);
}

// The shortest text that reads back as the same value, "." and an exponent written "E20" /
// "E-5".
void appendFloat(QByteArray& out, double v) {
    // std::to_chars without a format gives the shortest text that converts back to the same
    // double, independent of locale. If the call fails the text is empty and nothing is appended.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    const std::string_view text(buffer, ec == std::errc() ? size_t(end - buffer) : 0);
    const size_t e = text.find('e');
    if (e == std::string_view::npos) {
        out.append(text.data(), qsizetype(text.size()));
        return;
    }
    // Mantissa as to_chars wrote it, then the exponent with "E". For example, "1e+20" becomes
    // "1E20" and "1e-05" becomes "1E-5".
    out.append(text.data(), qsizetype(e));
    out += 'E';
    size_t digits = e + 1;
    if (text[digits] == '-')
        out += text[digits++];
    else if (text[digits] == '+')
        ++digits;
    // Leading zeros of the exponent are dropped but its last digit is always kept: after "-" in
    // "1e-05" the "0" is skipped and "5" remains.
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    out.append(text.data() + digits, qsizetype(text.size() - digits));
}

// Maps a stored value to attribute text by field type. Only text types pass through escaping.
// Base64 output needs none, since its alphabet holds no character that appendEscaped would
// replace.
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
        // A date-time at midnight is written as the date alone. The reader takes an
        // eight-character value as that date at 00:00, so it reads back the same.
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

// The fieldtype/SUBTYPE pair is what the reader maps back to a FieldType. For example, i4 with
// SUBTYPE "Autoinc" reads as AutoInc, r8 with "Money" as Currency, and bin.hex with "Text",
// "Formatted" or anything else as Memo, FormattedMemo or Blob.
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
    // AutoInc's subtype is set after the switch, so it takes the place of whatever the switch
    // chose.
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
        // For Bcd, size carries the decimals and precision the width. A precision of 0 or less is
        // written as 32, the same default the reader falls back to.
        attribute("WIDTH", QByteArray::number(def.precision > 0 ? def.precision : 32));
    }
}

// Letters that every XML reader takes in a name: ASCII ones, "_" and, unless the packet is
// written in ASCII, the Latin letters of the code page.
bool isNameLetter(QChar c, bool asciiOnly) {
    // Letters from 0xC0 to 0x24F count only when the code page has a byte for them. The name is
    // then written as that byte, never as a reference, which could not stand in a name.
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_')
        return true;
    return !asciiOnly && u >= 0xC0 && u <= 0x24F && c.isLetter() &&
           TextEncoding::windows1252Byte(c) >= 0;
}

// Field names become attribute names of the rows, which are written as they stand (a
// reference is no part of an XML name); a name that cannot be one is written under a
// stand-in name, with the real one in "fieldname".
bool isPlainName(const QString& name, bool asciiOnly) {
    if (name.isEmpty() || !isNameLetter(name[0], asciiOnly))
        return false;
    for (QChar c : name) {
        if (!(isNameLetter(c, asciiOnly) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// Attribute names of the fields; empty where the field's own name is used.
QList<QByteArray> standInNames(const FieldDefs& fields, bool asciiOnly) {
    QSet<QString> taken;
    for (const FieldDef& def : fields) {
        if (isPlainName(def.name, asciiOnly))
            taken.insert(def.name.toLower());
    }
    QList<QByteArray> names;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        QString attr;
        if (!isPlainName(fields[i].name, asciiOnly)) {
            attr = QStringLiteral("_F%1").arg(i);
            while (taken.contains(attr.toLower()))
                attr += u'_';
            taken.insert(attr.toLower());
        }
        names.append(attr.toLatin1());
    }
    return names;
}

} // namespace

namespace {

// Two passes over the fields: the attribute names are settled first, and the same names are then
// used in every FIELD and every ROW. rowAt(r) must point at fields.size() values in field order.
QByteArray writePacket(const FieldDefs& fields, qsizetype rowCount,
                       const std::function<const QVariant*(qsizetype)>& rowAt, bool asciiOnly) {
    const QList<QByteArray> standIns = standInNames(fields, asciiOnly);
    QList<QByteArray> attrs;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // A plain name holds only letters, digits, "_", "-" and ".". Escaping it therefore changes
        // nothing except that code-page letters are encoded as their bytes.
        QByteArray attr = standIns[i];
        if (attr.isEmpty())
            appendEscaped(attr, fields[i].name, asciiOnly);
        attrs.append(attr);
    }
    QByteArray out;
    // Reserving memory is only an estimate to cut reallocations. The output grows past it as
    // needed.
    out.reserve(256 + fields.size() * 64 + rowCount * (16 + fields.size() * 24));
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
           "<FIELDS>";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        out += "<FIELD attrname=\"";
        out += attrs[i];
        out += '"';
        if (!standIns[i].isEmpty()) {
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
            // An invalid QVariant is a null value and is written as no attribute at all. The
            // reader leaves a field without an attribute null.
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
    // Pure ASCII answers false, because such bytes read the same in either encoding. Lead bytes
    // C0, C1, continuation bytes on their own and F5 upward fail at once.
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

// Works on a copy in which each character that cannot be stored is replaced by "?", so the message
// can show the name. For example, "a" U+0001 "b" is shown as "a?b". A valid surrogate pair is
// skipped as one unit.
QString FieldNameProblem(const QString& name) {
    QString shown = name;
    bool storable = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // Control characters below U+0020 are refused except tab, CR and LF.
        bool ok = u >= 0x20 || u == u'\t' || u == u'\r' || u == u'\n';
        if (u == 0xFFFE || u == 0xFFFF)
            ok = false;
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(u))
            ok = false;
        if (!ok) {
            shown[i] = u'?';
            storable = false;
        }
    }
    if (storable)
        return QString();
    return QStringLiteral("Der Feldname \"%1\" enthält Zeichen, die in einer Datei nicht "
                          "gespeichert werden können")
        .arg(shown);
}

// Field names are checked before anything is written, so a bad name is reported with its own
// message rather than as a packet that fails to read back.
QByteArray WriteDataPacket(const FieldDefs& fields, qsizetype rowCount,
                           const std::function<const QVariant*(qsizetype)>& rowAt) {
    for (const FieldDef& def : fields) {
        const QString problem = FieldNameProblem(def.name);
        if (!problem.isEmpty())
            throw DataSetError(problem);
    }
    // The first pass writes code-page bytes. The second, ASCII-only pass runs only when that
    // output is valid UTF-8 holding high bytes, which the reader would decode as UTF-8.
    QByteArray out = writePacket(fields, rowCount, rowAt, false);
    // Readers take a packet without encoding declaration for UTF-8 when it is valid UTF-8;
    // code-page bytes that happen to look like UTF-8 (such as "Ã¤") would be misread, so such
    // a packet is written with references for everything outside ASCII.
    if (isValidUtf8WithHighBytes(out))
        out = writePacket(fields, rowCount, rowAt, true);
    // What is handed out to be saved must open again.
    DataPacketContent check;
    // CheckDataPacket converts every value, so a value that would not read back also fails here,
    // but it keeps only the fields and the count.
    QString error;
    if (!CheckDataPacket(out, &check, &error))
        throw DataSetError(
            QStringLiteral(
                "Die Daten ergeben keine lesbare Datei (%1) und werden nicht gespeichert")
                .arg(error));
    // Compares the field definitions and the row count. Values are checked for readability but not
    // compared with the originals.
    if (check.fields != fields || check.rowCount != rowCount)
        throw DataSetError(QStringLiteral(
            "Die Felder lesen sich anders zurück als geschrieben und werden nicht gespeichert"));
    return out;
}
