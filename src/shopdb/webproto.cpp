#include "shopdb/webproto.h"

#include "core/TextUtils.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <functional>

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

const QString kTypeMarker = QStringLiteral("+++datatype+++");
const QString kRowMarker = QStringLiteral("+++newline+++");

// A value ends at the next "#", so the shop's script sends a "#" in names and values as
// "&num;"; without this a "#" fetched back from the shop would arrive as the entity.
QString withHashes(QString text) {
    return text.replace(QLatin1String("&num;"), QLatin1String("#"));
}

// Calls onRecord(name, value) for every "###name:value#" record from left to right; the
// search for the next record starts at the closing "#" of the previous one.
void forEachRecord(const QString& text,
                   const std::function<void(const QString&, const QString&)>& onRecord) {
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = text.indexOf(QLatin1String("###"), pos);
        if (start < 0)
            return;
        const qsizetype colon = text.indexOf(u':', start + 3);
        if (colon < 0)
            return;
        const qsizetype end = text.indexOf(u'#', colon + 1);
        if (end < 0)
            return;
        onRecord(withHashes(text.mid(start + 3, colon - start - 3)),
                 withHashes(text.mid(colon + 1, end - colon - 1)));
        pos = end;
    }
}

bool isMarkerLine(const QString& line) {
    return line.contains(kTypeMarker) || line.contains(kRowMarker);
}

struct Block {
    bool isType = false;
    QString text;
};

QList<Block> splitBlocks(const QString& answer) {
    QString text = answer;
    text.replace(QLatin1String("<br>"), QLatin1String("\r\n"));
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(kLineBreak);
    QList<Block> blocks;
    if (!text.contains(kRowMarker) && !text.contains(kTypeMarker)) {
        if (text.contains(QLatin1String("###")))
            blocks.append(Block{false, lines.join(QLatin1String("\r\n")) + "\r\n"});
        return blocks;
    }
    qsizetype i = 0;
    while (i < lines.size()) {
        while (i < lines.size() && !isMarkerLine(lines[i]))
            ++i;
        if (i >= lines.size())
            break;
        Block block;
        block.isType = lines[i].contains(kTypeMarker);
        ++i;
        while (i < lines.size() && !isMarkerLine(lines[i]))
            block.text += lines[i++] + "\r\n";
        blocks.append(block);
    }
    return blocks;
}

} // namespace

int ParseQueryAnswer(const QString& answer, GatewayResult& result, int& rowCount) {
    result.clear();
    rowCount = 0;
    int code = ShopResult::NoAnswer;
    if (answer.contains(QLatin1String("###")) || answer.contains(QLatin1String("+++")))
        code = ShopResult::Ok;
    QHash<QString, qsizetype> columnOf;
    int rows = 0;
    for (const Block& block : splitBlocks(answer)) {
        if (!block.text.isEmpty() && !block.isType)
            ++rows;
        forEachRecord(block.text, [&](const QString& rawName, const QString& value) {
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
                result.types[column] = value;
            } else if (rows > 0) {
                // A later record of the same row overwrites.
                QList<GatewayResult::Cell>& cells = result.cells[column];
                if (!cells.isEmpty() && cells.last().row == rows - 1)
                    cells.last().text = value;
                else
                    cells.append(GatewayResult::Cell{rows - 1, value});
            }
        });
    }
    result.rows = rows;
    rowCount = rows;
    return code;
}

int ParseExecAnswer(const QString& answer, int& rowCount, bool* rowCountGiven) {
    rowCount = 0;
    if (rowCountGiven)
        *rowCountGiven = false;
    int code = answer.contains(QLatin1String("###")) ? ShopResult::Ok : ShopResult::NoAnswer;
    forEachRecord(answer, [&](const QString& rawName, const QString& value) {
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
