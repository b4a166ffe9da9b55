#include "shopdb/webproto.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

void GatewayResult::clear() {
    names.clear();
    types.clear();
    cells.clear();
    rows = 0;
}

QString GatewayResult::cell(int column, int row) const {
    if (column < 0 || column >= cells.size())
        return QString();
    const QList<Cell>& list = cells[column];
    const auto at = std::lower_bound(list.cbegin(), list.cend(), row,
                                     [](const Cell& c, int r) { return c.row < r; });
    return at != list.cend() && at->row == row ? at->text : QString();
}

QStringList GatewayResult::columnTexts(int column) const {
    QStringList texts(rows);
    if (column >= 0 && column < cells.size()) {
        for (const Cell& c : cells[column])
            texts[c.row] = c.text;
    }
    return texts;
}

QString UrlEncode(const QString& text) {
    QString t = ReplaceAll(text, "%", "%25");
    t = ReplaceAll(t, " ", "%20");
    t = ReplaceAll(t, QString(QChar(0x00B4)), "&acute;");
    // A grave accent travels as itself: turned into an apostrophe it would end a text
    // literal early, and the form path delivers it unchanged too.
    t = ReplaceAll(t, "`", "%60");
    t = ReplaceAll(t, "\"", "%22");
    t = ReplaceAll(t, "&", "%26");
    t = ReplaceAll(t, "#", "%23");
    return ReplaceAll(t, "+", "%2B");
}

qint64 GatewaySeconds() {
    const QDateTime now = QDateTime::currentDateTime();
    return QDate(1899, 12, 30).daysTo(now.date()) * 86400 +
           now.time().msecsSinceStartOfDay() / 1000;
}

QString CompleteGatewayRequest(const QString& request, int counter, qint64 seconds) {
    static const QString kQuery = QStringLiteral("&sql_query");
    const qsizetype at = request.indexOf(kQuery);
    if (at < 0)
        return request + "&xxl=" + QString::number(counter);
    const qsizetype sqlStart = request.indexOf(u'=', at);
    const QString sql = sqlStart < 0 ? QString() : request.mid(sqlStart + 1);
    return request.left(at) + "&xxl=" + QString::number(counter) + u'_' + QString::number(seconds) +
           "&sql_query=" + UrlEncode(sql);
}

namespace {

// Connection values may hold any character ("&" or "#" in a password); percent-encoding
// keeps them intact, the script decodes them like every other parameter.
QString encodeValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString BuildGatewayRequest(const GatewayConnection& c, bool statement, bool debug,
                            const QString& sql) {
    QString r = c.http + "/module/db_check/db_check" + c.globals +
                (statement ? ".php?insert=1" : ".php?show=2");
    if (debug)
        r += "&debug=1";
    r += "&dbhost=" + encodeValue(c.host) + "&dbname=" + encodeValue(c.database) +
         "&dbuser=" + encodeValue(c.user) + "&dbpass=" + encodeValue(c.password) +
         "&sql_query=" + sql;
    return r;
}

QString MaskPassword(const QString& request) {
    static const QRegularExpression kPass(QStringLiteral("([?&]dbpass=)[^&]*"));
    QString masked = request;
    masked.replace(kPass, QStringLiteral("\\1*****"));
    return masked;
}

namespace {

// The answer is read from the bytes the server sent, without a decoded copy of the whole page:
// only names and values are decoded. The markers, "###", "#", ":" and "<br>" are ASCII, which
// means the same in UTF-8 and in Windows-1252, so the bytes can be searched directly.
constexpr std::string_view kTypeMarker = "+++datatype+++";
constexpr std::string_view kRowMarker = "+++newline+++";
constexpr std::string_view kRecordStart = "###";

// RFC 3629, as the decoder of whole pages checks it.
bool validUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t min = 0;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            min = 0x80;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            min = 0x800;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            min = 0x10000;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

class AnswerText {
public:
    // page: the bytes as the server sent them, read as a text list would (a last line break
    // ends the last line). Otherwise a text already decoded, as UTF-8.
    AnswerText(std::string_view bytes, bool page) : m_text(bytes) {
        m_utf8 = validUtf8(m_text);
        // A page's byte-order mark goes, as a decoder of the whole page drops it (a second one
        // right after it too).
        for (int i = 0; i < 2 && m_utf8 && m_text.substr(0, 3) == "\xEF\xBB\xBF"; ++i)
            m_text.remove_prefix(3);
        if (page) {
            if (m_text.size() >= 2 && m_text.substr(m_text.size() - 2) == "\r\n")
                m_text.remove_suffix(2);
            else if (!m_text.empty() && (m_text.back() == '\r' || m_text.back() == '\n'))
                m_text.remove_suffix(1);
        }
    }
    std::string_view text() const { return m_text; }
    size_t size() const { return m_text.size(); }
    bool contains(std::string_view what) const { return m_text.find(what) != m_text.npos; }

    // The length of the line break at i (CR LF, CR, LF, and "<br>" where br is set), or 0.
    size_t breakAt(size_t i, bool br) const {
        const char c = m_text[i];
        if (c == '\r')
            return i + 1 < m_text.size() && m_text[i + 1] == '\n' ? 2 : 1;
        if (c == '\n')
            return 1;
        if (br && c == '<' && m_text.substr(i, 4) == "<br>")
            return 4;
        return 0;
    }

    // The text of [from, to) decoded, every line break as CR LF and "&num;" as "#": a value
    // ends at the next "#", so the shop's script sends a "#" in names and values as "&num;".
    QString decoded(size_t from, size_t to, bool br) const {
        const std::string_view part = m_text.substr(from, to - from);
        if (part.find_first_of(br ? "\r\n<&" : "\r\n&") == part.npos)
            return decode(part);
        std::string plain;
        plain.reserve(part.size() + 8);
        for (size_t i = from; i < to;) {
            const size_t len = breakAt(i, br);
            if (len > 0 && i + len <= to) {
                plain += "\r\n";
                i += len;
            } else if (m_text[i] == '&' && m_text.substr(i, 5) == "&num;" && i + 5 <= to) {
                plain += '#';
                i += 5;
            } else {
                plain += m_text[i++];
            }
        }
        return decode(plain);
    }

    // The end of the line starting at from (the text's end where it has no break).
    size_t lineEnd(size_t from, bool br, size_t* next) const {
        for (size_t i = from; i < m_text.size(); ++i) {
            if (const size_t len = breakAt(i, br)) {
                *next = i + len;
                return i;
            }
        }
        *next = m_text.npos;
        return m_text.size();
    }

private:
    QString decode(std::string_view part) const {
        if (m_utf8)
            return m_decoder.decode(QByteArrayView(part.data(), qsizetype(part.size())));
        return TextEncoding::fromWindows1252(
            QByteArray::fromRawData(part.data(), qsizetype(part.size())));
    }

    std::string_view m_text;
    bool m_utf8 = true;
    // Keeps a byte-order mark inside the page as the character it is.
    mutable QStringDecoder m_decoder{QStringDecoder::Utf8,
                                     QStringDecoder::Flag::Stateless |
                                         QStringDecoder::Flag::ConvertInitialBom};
};

// Calls onRecord(name, value) for every "###name:value#" record in [from, to) from left to
// right; the search for the next record starts at the closing "#" of the previous one.
template <typename OnRecord>
void forEachRecord(const AnswerText& answer, size_t from, size_t to, bool br, OnRecord onRecord) {
    const std::string_view text = answer.text().substr(0, to);
    size_t pos = from;
    while (true) {
        const size_t start = text.find(kRecordStart, pos);
        if (start == text.npos)
            return;
        const size_t colon = text.find(':', start + 3);
        if (colon == text.npos)
            return;
        const size_t end = text.find('#', colon + 1);
        if (end == text.npos)
            return;
        onRecord(answer.decoded(start + 3, colon, br), answer.decoded(colon + 1, end, br));
        pos = end;
    }
}

bool isMarkerLine(std::string_view line) {
    return line.find(kTypeMarker) != line.npos || line.find(kRowMarker) != line.npos;
}

struct Block {
    bool isType = false;
    size_t from = 0; // the lines after the marker line, up to the next one
    size_t to = 0;
    bool empty = true;
};

// Calls onBlock for every block, as they stand in the answer; "<br>" ends a line too.
template <typename OnBlock> void forEachBlock(const AnswerText& answer, OnBlock onBlock) {
    if (!answer.contains(kRowMarker) && !answer.contains(kTypeMarker)) {
        if (answer.contains(kRecordStart))
            onBlock(Block{false, 0, answer.size(), false});
        return;
    }
    const std::string_view text = answer.text();
    std::optional<Block> block;
    size_t pos = 0;
    while (pos != text.npos) {
        size_t next = 0;
        const size_t end = answer.lineEnd(pos, true, &next);
        if (isMarkerLine(text.substr(pos, end - pos))) {
            if (block) {
                block->to = pos;
                onBlock(*block);
            }
            block =
                Block{text.substr(pos, end - pos).find(kTypeMarker) != text.npos, next, 0, true};
        } else if (block) {
            block->empty = false;
        }
        pos = next;
    }
    if (block) {
        block->to = block->empty ? block->from : text.size();
        onBlock(*block);
    }
}

int parseQuery(const AnswerText& answer, GatewayResult& result, int& rowCount) {
    result.clear();
    rowCount = 0;
    int code = ShopResult::NoAnswer;
    if (answer.contains(kRecordStart) || answer.contains("+++"))
        code = ShopResult::Ok;
    QHash<QString, qsizetype> columnOf;
    int rows = 0;
    forEachBlock(answer, [&](const Block& block) {
        if (!block.empty && !block.isType)
            ++rows;
        if (block.empty)
            return;
        forEachRecord(answer, block.from, block.to, true,
                      [&](const QString& rawName, QString value) {
                          const QString name = rawName.trimmed();
                          if (name == QLatin1String("error"))
                              code = static_cast<int>(TextToInt(value));
                          auto found = columnOf.constFind(name);
                          if (found == columnOf.cend()) {
                              found = columnOf.insert(name, result.names.size());
                              result.names.append(name);
                              result.types.append(QString());
                              result.cells.append(QList<GatewayResult::Cell>());
                          }
                          const qsizetype column = *found;
                          if (block.isType) {
                              result.types[column] = std::move(value);
                          } else if (rows > 0) {
                              // A later record of the same row overwrites.
                              QList<GatewayResult::Cell>& cells = result.cells[column];
                              if (!cells.isEmpty() && cells.last().row == rows - 1)
                                  cells.last().text = std::move(value);
                              else
                                  cells.append(GatewayResult::Cell{rows - 1, std::move(value)});
                          }
                      });
    });
    result.rows = rows;
    rowCount = rows;
    return code;
}

int parseExec(const AnswerText& answer, int& rowCount, bool* rowCountGiven) {
    rowCount = 0;
    if (rowCountGiven)
        *rowCountGiven = false;
    int code = answer.contains(kRecordStart) ? ShopResult::Ok : ShopResult::NoAnswer;
    forEachRecord(answer, 0, answer.size(), false,
                  [&](const QString& rawName, const QString& value) {
                      const QString name = rawName.toLower();
                      if (name == QLatin1String("row_count")) {
                          rowCount = static_cast<int>(TextToInt(value));
                          if (rowCountGiven)
                              *rowCountGiven = true;
                      } else if (name == QLatin1String("error")) {
                          code = static_cast<int>(TextToInt(value));
                      }
                  });
    return code;
}

std::string_view viewOf(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

int ParseQueryAnswer(const QString& answer, GatewayResult& result, int& rowCount) {
    const QByteArray bytes = answer.toUtf8();
    return parseQuery(AnswerText(viewOf(bytes), false), result, rowCount);
}

int ParseExecAnswer(const QString& answer, int& rowCount, bool* rowCountGiven) {
    const QByteArray bytes = answer.toUtf8();
    return parseExec(AnswerText(viewOf(bytes), false), rowCount, rowCountGiven);
}

int ParseQueryPage(const QByteArray& page, GatewayResult& result, int& rowCount) {
    return parseQuery(AnswerText(viewOf(page), true), result, rowCount);
}

int ParseExecPage(const QByteArray& page, int& rowCount, bool* rowCountGiven) {
    return parseExec(AnswerText(viewOf(page), true), rowCount, rowCountGiven);
}

QString GatewayPageText(const QByteArray& page, int maxChars) {
    // An error message stands near the top; a long page is not read to its end for it.
    QString text = TextEncoding::decodeText(page.left(64 * 1024));
    static const QRegularExpression kHidden(
        QStringLiteral("<(head|script|style|title)\\b.*?</\\1\\s*>|<!--.*?-->"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kRecord(QStringLiteral("###[^:#]*:[^#]*#|\\+\\+\\+(datatype|"
                                                           "newline)\\+\\+\\+"));
    static const QRegularExpression kTag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression kEntity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|"
                                                           "[a-zA-Z]{2,6});"));
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    text.remove(kHidden);
    text.remove(kRecord);
    text.replace(kTag, QStringLiteral(" "));
    QString plain;
    qsizetype at = 0;
    for (auto it = kEntity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain += QStringView(text).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        static const QHash<QString, QString> kNamed{{"lt", "<"},    {"gt", ">"},   {"amp", "&"},
                                                    {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
                                                    {"num", "#"}};
        char32_t code = 0;
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt();
        if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            plain += QString::fromUcs4(&code, 1);
        else if (kNamed.contains(name.toLower()))
            plain += kNamed.value(name.toLower());
        else
            plain += m.captured(0);
    }
    plain += QStringView(text).mid(at);
    plain = plain.replace(kSpace, QStringLiteral(" ")).trimmed();
    if (plain.size() > maxChars)
        plain = plain.left(qMax(0, maxChars - 1)) + QChar(0x2026);
    return plain;
}
