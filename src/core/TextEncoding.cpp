/*
 * Converts between bytes and text in Windows-1252 and chooses between UTF-8 and that code page
 * when reading. One table of 32 code points for the bytes 0x80 to 0x9F serves both directions:
 * decoding looks a byte up in it and encoding searches it, while every other byte equals its code
 * point.
 */
#include "core/TextEncoding.h"

#include <QStringDecoder>

namespace {

// Unicode of the bytes 0x80..0x9F in Windows-1252 (0 where the byte is undefined).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

namespace TextEncoding {

QString fromWindows1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A zero entry falls through to the byte's own value, so undefined bytes become C1
        // controls.
        if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0)
            out.append(QChar(kHighControls[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

int windows1252Byte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // Linear search; a character found at entry i encodes as 0x80 + i.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == u && u != 0)
            return 0x80 + i;
    }
    // The undefined bytes round-trip as their C1 controls.
    if (u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] == 0)
        return u;
    return -1;
}

bool fitsWindows1252(const QString& text) {
    for (QChar c : text) {
        if (windows1252Byte(c) < 0)
            return false;
    }
    return true;
}

QByteArray toWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = windows1252Byte(c);
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

QString decodeText(const QByteArray& bytes, bool* wasUtf8) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless, so a sequence cut off at the end counts as an error instead of being held back
    // for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) {
        if (wasUtf8)
            *wasUtf8 = true;
        return text;
    }
    if (wasUtf8)
        *wasUtf8 = false;
    // The fallback decodes the original bytes, a leading byte-order mark included.
    return fromWindows1252(bytes);
}

} // namespace TextEncoding
