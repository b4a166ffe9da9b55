/*
 * Turns RTF text into plain text or simple HTML. RtfParser reads the text once, character by
 * character, keeping a stack of GroupState that is copied on each "{" and dropped on "}", so
 * formatting and hidden-text flags end with their group. Shown text is gathered into Paragraphs of
 * Runs that share one CharFormat. Bytes from \'hh escapes are buffered and decoded with the code
 * page of the current font or of \ansicpg. The colour table is parsed for ToHtml.
 */
#include "core/RtfReader.h"

#include "core/TextEncoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringDecoder>

#include <array>

namespace {

// Character formatting of one group; two runs merge only when their formats compare equal. 24
// half-points is 12 pt, the size ToHtml leaves unstated, and colour index 0 is never turned into a
// colour.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fontSizeHalfPoints = 24;
    int colorIndex = 0;
    bool operator==(const CharFormat&) const = default;
};

struct Run {
    CharFormat format;
    QString text;
};

// align is copied into the next paragraph by paragraphBreak, so it lasts until \pard or \ql clears
// it.
struct Paragraph {
    QString align; // "", "center", "right", "justify"
    QList<Run> runs;
    bool isEmpty() const { return runs.isEmpty(); }
};

// One entry per open group. A "{" pushes a copy of the enclosing entry, so a group starts with its
// parent's format, skip and destination.
struct GroupState {
    CharFormat format;
    bool skip = false;      // inside a destination whose text is not shown
    bool outerSkip = false; // the enclosing group's skip
    int unicodeSkip = 1;    // \ucN: characters that follow a \u escape as its fallback
    int fontIndex = -1;
    int destination = 0; // what the group's text is collected for
};

// NestedTableProps holds the row end of a nested table among hidden row properties.
enum Destination { Body = 0, FontTable = 1, ColorTable = 2, NestedTableProps = 3 };

// Destinations whose text the reader never shows.
bool isHiddenDestination(const QString& word) {
    // Words are matched with letter case. Only words that the font table, colour table and
    // nested-table branches did not take reach this test.
    static const QStringList hidden = {
        "stylesheet",   "info",       "pict",     "header",    "headerl",
        "headerr",      "headerf",    "footer",   "footerl",   "footerr",
        "footerf",      "footnote",   "object",   "listtable", "listoverridetable",
        "revtbl",       "rsidtbl",    "filetbl",  "themedata", "colorschememapping",
        "latentstyles", "datastore",  "xmlnstbl", "fldinst",   "pntext",
        "pntxta",       "pntxtb",     "listtext", "bkmkstart", "bkmkend",
        "objdata",      "nonshppict", "shp",      "shpinst",   "generator",
        "mmathPr",      "pgdsctbl",   "template", "comment",   "annotation",
        "atnid",        "atnauthor",  "private",  "userprops", "nonesttables"};
    return hidden.contains(word);
}

// Code page of a \fcharsetN value; 0 keeps the document's code page.
int codePageOfCharset(int charset) {
    // Unlisted charsets give 0, which codePage treats as no font-specific code page.
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 163:
        return 1258;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 238:
        return 1250;
    case 222:
        return 874;
    default:
        return 0;
    }
}

// True when b begins a two-byte character in code page cp.
bool isLeadByte(int cp, uchar b) {
    // Only these four code pages are treated as two-byte; in every other one each byte stands
    // alone. In 932, 0x82 is a lead byte and 0xA0 is not.
    switch (cp) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

class RtfParser {
public:
    RtfParser(const QString& rtf, Rtf::UnicodeEscapes escapes) : m_text(rtf), m_escapes(escapes) {}

    QList<Paragraph> parse() {
        // The base paragraph and base state exist before any text. The document's own "{" pushes a
        // second state, which is why a stack of two at "}" means the document closes.
        m_paragraphs.append(Paragraph{});
        m_stack.append(GroupState{});
        const int n = m_text.size();
        int i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == u'{') {
                // Pending bytes are decoded before the group changes, while the font they were
                // written in is still at the top of the stack.
                flushBytes();
                m_pendingFallback = 0;
                m_stack.append(m_stack.last());
                m_stack.last().outerSkip = m_stack[m_stack.size() - 2].skip;
                ++i;
            } else if (c == u'}') {
                flushBytes();
                m_pendingFallback = 0;
                const bool closesDocument = m_stack.size() == 2;
                endGroup();
                ++i;
                // What follows the document (rich-edit controls store a NUL there) is no text.
                if (closesDocument)
                    break;
            } else if (c == u'\\') {
                i = controlAt(i + 1);
            } else if (c == u'\r' || c == u'\n') {
                ++i;
            } else if (c.unicode() < 0x80 && m_awaitingTrailByte) {
                appendByte(uchar(c.unicode()));
                ++i;
            } else {
                flushBytes();
                emitText(QString(c));
                ++i;
            }
        }
        flushBytes();
        // The last paragraph mark of a document does not open a visible line.
        if (m_paragraphs.size() > 1 && m_paragraphs.last().isEmpty() && m_lastWasParagraph)
            m_paragraphs.removeLast();
        return m_paragraphs;
    }

    QList<QString> colors() const { return m_colors; }

private:
    GroupState& state() { return m_stack.last(); }

    void endGroup() {
        // Leaving a font-table group ends the entry whose \f was read, so a later \fcharset
        // without its own \f is not filed under that font.
        const GroupState closing = m_stack.last();
        if (closing.destination == FontTable && m_currentFont >= 0)
            m_currentFont = -1;
        // The base state is never removed, so unbalanced "}" cannot empty the stack and state()
        // stays valid.
        if (m_stack.size() > 1)
            m_stack.removeLast();
    }

    // Reads the control word or symbol after a backslash at position i; returns the next
    // position to read.
    int controlAt(int i) {
        const int n = m_text.size();
        if (i >= n)
            return i;
        const QChar c = m_text[i];
        // Anything other than an ASCII letter after the backslash is a one-character control
        // symbol.
        if (!c.isLetter() || c.unicode() > 127) {
            return controlSymbol(i);
        }
        int j = i;
        while (j < n && m_text[j].unicode() < 128 && m_text[j].isLetter())
            ++j;
        const QString word = m_text.mid(i, j - i);
        bool hasParam = false;
        int param = 0;
        int k = j;
        if (k < n && m_text[k] == u'-' && k + 1 < n && m_text[k + 1].isDigit())
            ++k;
        while (k < n && m_text[k].isDigit() && m_text[k].unicode() < 128)
            ++k;
        if (k > j) {
            hasParam = true;
            // At most eleven characters (a sign and ten digits) are converted, while k still skips
            // all of them. A value that does not fit an int converts to 0.
            param = m_text.mid(j, qMin(k - j, 11)).toInt();
        }
        if (k < n && m_text[k] == u' ')
            ++k;
        if (word == QLatin1String("bin")) {
            // \binN: N bytes of binary data, never text, whatever they hold.
            flushBytes();
            // Jumps N characters ahead, clamped to the end of the text: "\bin4 abcd" resumes after
            // "abcd".
            return hasParam && param > 0 ? int(qMin<qint64>(n, qint64(k) + param)) : k;
        }
        controlWord(word, hasParam, param);
        return k;
    }

    int controlSymbol(int i) {
        const QChar c = m_text[i];
        switch (c.unicode()) {
        case '\'': {
            const QString hex = m_text.mid(i + 1, 2);
            bool ok = false;
            const int byte = hex.toInt(&ok, 16);
            // Without two hex digits, only the quote is consumed and whatever follows is read as
            // text.
            if (ok && hex.size() == 2) {
                if (m_pendingFallback > 0)
                    --m_pendingFallback;
                else if (!state().skip)
                    appendByte(uchar(byte));
                return i + 3;
            }
            return i + 1;
        }
        case '*':
            state().skip = true;
            return i + 1;
        case '\\':
        case '{':
        case '}':
            if (m_awaitingTrailByte) {
                appendByte(uchar(c.unicode()));
                return i + 1;
            }
            flushBytes();
            emitText(QString(c));
            return i + 1;
        case '~':
            flushBytes();
            emitText(QString(QChar(0x00A0)));
            return i + 1;
        case '_':
            flushBytes();
            emitText(QString(QChar(0x2011)));
            return i + 1;
        case '\r':
        case '\n':
            flushBytes();
            paragraphBreak();
            return i + 1;
        default:
            return i + 1; // "\-" optional hyphen and unknown symbols show nothing
        }
    }

    void controlWord(const QString& word, bool hasParam, int param) {
        // Flushing before each word keeps the bytes on either side of a word from being decoded as
        // one sequence.
        flushBytes();
        // Fallback characters after \u: a control word counts as one of them.
        if (m_pendingFallback > 0 && word != QLatin1String("u")) {
            --m_pendingFallback;
            return;
        }
        GroupState& s = state();
        // The font table's text is font names, so it is hidden, while the words below fill
        // m_fontCodePages.
        if (word == QLatin1String("fonttbl")) {
            s.destination = FontTable;
            s.skip = true;
            return;
        }
        // skip hides the table from the body, but emitText still reads its ";" separators because
        // it checks for ColorTable before it checks skip.
        if (word == QLatin1String("colortbl")) {
            s.destination = ColorTable;
            s.skip = true;
            m_colors.clear();
            m_colorPart = {-1, -1, -1};
            return;
        }
        // Example: {\f1\fcharset204 ...} stores 1251 for font 1, while a \cpg word stores its
        // number as given.
        if (s.destination == FontTable) {
            if (word == QLatin1String("f") && hasParam)
                m_currentFont = param;
            else if (word == QLatin1String("fcharset") && hasParam && m_currentFont >= 0)
                m_fontCodePages[m_currentFont] = codePageOfCharset(param);
            else if (word == QLatin1String("cpg") && hasParam && m_currentFont >= 0)
                m_fontCodePages[m_currentFont] = param;
            return;
        }
        if (s.destination == ColorTable) {
            if (word == QLatin1String("red"))
                m_colorPart[0] = param;
            else if (word == QLatin1String("green"))
                m_colorPart[1] = param;
            else if (word == QLatin1String("blue"))
                m_colorPart[2] = param;
            return;
        }
        if (word == QLatin1String("nesttableprops")) {
            // Row ends inside it are kept only when the enclosing group is shown; the properties
            // themselves are always hidden.
            if (!s.outerSkip)
                s.destination = NestedTableProps;
            s.skip = true;
            return;
        }
        // A nested row ends a line even though its group is skipped, which is why it is handled
        // before the skip test.
        if (word == QLatin1String("nestrow") && s.destination == NestedTableProps) {
            endRow(true);
            return;
        }
        if (isHiddenDestination(word)) {
            s.skip = true;
            return;
        }
        if (word == QLatin1String("ansicpg") && hasParam) {
            m_codePage = param;
            return;
        }
        if (word == QLatin1String("uc") && hasParam) {
            s.unicodeSkip = qMax(0, param);
            return;
        }
        if (word == QLatin1String("u") && hasParam) {
            flushBytes();
            if (m_escapes == Rtf::UnicodeEscapes::AsReferences && param > 255)
                emitText(QStringLiteral("&#%1;").arg(param));
            else
                emitCodePoint(param < 0 ? param + 65536 : param);
            m_pendingFallback = s.unicodeSkip;
            return;
        }
        if (s.skip)
            return;
        if (word == QLatin1String("par")) {
            paragraphBreak();
        } else if (word == QLatin1String("row")) {
            endRow(false);
        } else if (word == QLatin1String("line")) {
            emitText(QStringLiteral("\n"));
        } else if (word == QLatin1String("tab") || word == QLatin1String("cell") ||
                   word == QLatin1String("nestcell")) {
            emitText(QStringLiteral("\t"));
        } else if (word == QLatin1String("pard")) {
            m_paragraphs.last().align.clear();
        } else if (word == QLatin1String("qc")) {
            m_paragraphs.last().align = QStringLiteral("center");
        } else if (word == QLatin1String("qr")) {
            m_paragraphs.last().align = QStringLiteral("right");
        } else if (word == QLatin1String("qj")) {
            m_paragraphs.last().align = QStringLiteral("justify");
        } else if (word == QLatin1String("ql")) {
            m_paragraphs.last().align.clear();
        } else if (word == QLatin1String("plain")) {
            s.format = CharFormat{};
        } else if (word == QLatin1String("b")) {
            s.format.bold = !hasParam || param != 0;
        } else if (word == QLatin1String("i")) {
            s.format.italic = !hasParam || param != 0;
        } else if (word == QLatin1String("ul")) {
            s.format.underline = !hasParam || param != 0;
        } else if (word == QLatin1String("ulnone")) {
            s.format.underline = false;
        } else if (word == QLatin1String("fs") && hasParam && param > 0) {
            s.format.fontSizeHalfPoints = param;
        } else if (word == QLatin1String("cf") && hasParam) {
            s.format.colorIndex = qMax(0, param);
        } else if (word == QLatin1String("f") && hasParam) {
            s.fontIndex = param;
        } else {
            static const QHash<QString, QChar> symbols = {
                {"emdash", QChar(0x2014)},    {"endash", QChar(0x2013)},
                {"bullet", QChar(0x2022)},    {"lquote", QChar(0x2018)},
                {"rquote", QChar(0x2019)},    {"ldblquote", QChar(0x201C)},
                {"rdblquote", QChar(0x201D)}, {"emspace", QChar(0x2003)},
                {"enspace", QChar(0x2002)},   {"qmspace", QChar(0x2005)}};
            const auto it = symbols.find(word);
            if (it != symbols.end())
                emitText(QString(*it));
        }
    }

    // A row ends its line; the last cell's tab does not end a row in the plain text. A row
    // whose last cell closes a nested table ends on the line the nested table's last row
    // already ended.
    void endRow(bool nested) {
        // Example: "a\cell b\cell\row" gives the runs "a\tb\t", which lose the last tab and become
        // the line "a\tb".
        QList<Run>& runs = m_paragraphs.last().runs;
        if (!runs.isEmpty() && runs.last().text.endsWith(u'\t')) {
            runs.last().text.chop(1);
            if (runs.last().text.isEmpty())
                runs.removeLast();
        }
        if (!nested && m_nestedRowEnded && m_paragraphs.last().isEmpty())
            return;
        paragraphBreak();
        // Remembered so that an outer \row straight after a nested \nestrow does not add an empty
        // line.
        m_nestedRowEnded = nested;
    }

    void emitCodePoint(int code) {
        if (code <= 0 || code > 0x10FFFF)
            return;
        if (QChar::requiresSurrogates(static_cast<char32_t>(code))) {
            const char32_t cp = static_cast<char32_t>(code);
            emitText(QString::fromUcs4(&cp, 1));
        } else {
            emitText(QString(QChar(static_cast<char16_t>(code))));
        }
    }

    void flushBytes() {
        if (m_bytes.isEmpty())
            return;
        // The buffer is cleared and the two-byte state reset before decoding, so a lone lead byte
        // left at a group edge is decoded by itself.
        const QByteArray bytes = m_bytes;
        m_bytes.clear();
        m_awaitingTrailByte = false;
        emitText(decode(bytes));
    }

    int codePage() const {
        const auto font = m_fontCodePages.find(m_stack.last().fontIndex);
        // The font of the innermost group decides. A font with no entry, or with an entry of 0,
        // falls back to the document's code page, which is 1252 unless \ansicpg changed it.
        return font != m_fontCodePages.end() && *font != 0 ? *font : m_codePage;
    }

    // Collects the bytes of \'hh escapes; the second byte of a two-byte character may also
    // come as a plain character.
    void appendByte(uchar b) {
        m_bytes.append(char(b));
        // A lead byte sets the flag and the next byte always clears it, even if that byte also
        // looks like a lead byte: in 936, 0xB0 0xB0 is one character.
        m_awaitingTrailByte = !m_awaitingTrailByte && isLeadByte(codePage(), b);
    }

    QString decode(const QByteArray& bytes) const {
        const int cp = codePage();
        // 1252 and 0 use the program's own converter. Other pages go through a Qt decoder named
        // "windows-N", falling back to 1252 when Qt has no decoder of that name.
        if (cp == 1252 || cp == 0)
            return TextEncoding::fromWindows1252(bytes);
        QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(cp));
        if (!decoder.isValid())
            return TextEncoding::fromWindows1252(bytes);
        const QString text = decoder.decode(bytes);
        // Vietnamese combines letters and tone marks; the text holds them as one character.
        return cp == 1258 ? text.normalized(QString::NormalizationForm_C) : text;
    }

    void emitText(const QString& text) {
        GroupState& s = state();
        // In the colour table only ";" matters: it closes the components read since the previous
        // one, so "\red255\green0\blue0;" adds "#ff0000". Entries keep table order, so \cfN
        // indexes them directly.
        if (s.destination == ColorTable) {
            // Each ";" ends one colour entry; the first, empty one is "auto".
            for (QChar c : text) {
                if (c == u';') {
                    m_colors.append(m_colorPart[0] < 0
                                        ? QString()
                                        : QStringLiteral("#%1%2%3")
                                              .arg(m_colorPart[0] & 255, 2, 16, QChar(u'0'))
                                              .arg(m_colorPart[1] & 255, 2, 16, QChar(u'0'))
                                              .arg(m_colorPart[2] & 255, 2, 16, QChar(u'0')));
                    m_colorPart = {-1, -1, -1};
                }
            }
            return;
        }
        if (s.skip || s.destination != Body)
            return;
        QString out = text;
        if (m_pendingFallback > 0) {
            const int drop = qMin<int>(m_pendingFallback, out.size());
            out.remove(0, drop);
            m_pendingFallback -= drop;
        }
        if (out.isEmpty())
            return;
        m_lastWasParagraph = false;
        // A cell's tab leaves the nested-row mark set, so an outer \row that comes right after the
        // nested table's last cell still finds it.
        if (out != QLatin1String("\t"))
            m_nestedRowEnded = false;
        QList<Run>& runs = m_paragraphs.last().runs;
        // Text joins the last run when its format is unchanged, so each run is the longest stretch
        // of one format.
        if (!runs.isEmpty() && runs.last().format == s.format)
            runs.last().text += out;
        else
            runs.append(Run{s.format, out});
    }

    void paragraphBreak() {
        m_pendingFallback = 0;
        const QString align = m_paragraphs.last().align;
        m_paragraphs.append(Paragraph{align, {}});
        m_lastWasParagraph = true;
    }

    const QString& m_text;
    const Rtf::UnicodeEscapes m_escapes;
    QList<Paragraph> m_paragraphs;
    QList<GroupState> m_stack;
    QByteArray m_bytes;
    bool m_awaitingTrailByte = false; // m_bytes ends with the first of two bytes
    int m_pendingFallback = 0;
    int m_codePage = 1252;
    QHash<int, int> m_fontCodePages;
    int m_currentFont = -1;
    QList<QString> m_colors;
    std::array<int, 3> m_colorPart{-1, -1, -1};
    bool m_lastWasParagraph = false;
    bool m_nestedRowEnded = false; // the last line break ended a nested table's row
};

// Tabs become four non-breaking spaces and line breaks become <br>, so the HTML keeps the plain
// text's layout.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\t':
            out += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;");
            break;
        case '\n':
            out += QLatin1String("<br>");
            break;
        case 0x00A0:
            out += QLatin1String("&nbsp;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

namespace Rtf {

bool IsRtf(const QString& text) {
    // Looks only at the first five characters, ignoring letter case: "{\rtf1" and "{\RTF" match,
    // but text with a longer lead-in does not.
    return text.left(5).toUpper().contains(QLatin1String("\\RTF"));
}

QString ToPlainText(const QString& rtf, UnicodeEscapes escapes) {
    if (!IsRtf(rtf))
        return rtf;
    RtfParser parser(rtf, escapes);
    QStringList lines;
    for (const Paragraph& p : parser.parse()) {
        QString line;
        for (const Run& r : p.runs)
            line += r.text;
        // Line breaks from \line and the breaks between paragraphs both become CRLF, so "a\line
        // b\par c" gives "a", "b" and "c" on three lines.
        line.replace(u'\n', QLatin1String("\r\n"));
        lines.append(line);
    }
    return lines.join(QLatin1String("\r\n"));
}

QString ToHtml(const QString& rtf) {
    if (!IsRtf(rtf))
        return escapeHtml(rtf);
    RtfParser parser(rtf, UnicodeEscapes::AsCharacters);
    const QList<Paragraph> paragraphs = parser.parse();
    const QList<QString> colors = parser.colors();
    QStringList lines;
    for (const Paragraph& p : paragraphs) {
        QString html = p.align.isEmpty() ? QStringLiteral("<p>")
                                         : QStringLiteral("<p align=\"%1\">").arg(p.align);
        for (const Run& r : p.runs) {
            QString text = escapeHtml(r.text);
            QStringList style;
            // Sizes are stated only when they differ from 24 half-points: \fs20 gives
            // "font-size:10pt".
            if (r.format.fontSizeHalfPoints != 24)
                style.append(
                    QStringLiteral("font-size:%1pt").arg(r.format.fontSizeHalfPoints / 2.0));
            // Index 0, indexes past the table and empty ("auto") entries are all left without a
            // colour.
            if (r.format.colorIndex > 0 && r.format.colorIndex < colors.size() &&
                !colors[r.format.colorIndex].isEmpty())
                style.append(QStringLiteral("color:") + colors[r.format.colorIndex]);
            if (!style.isEmpty())
                text = QStringLiteral("<span style=\"%1\">%2</span>").arg(style.join(u';'), text);
            // The tags nest with bold outermost: "<b><i><u><span ...>x</span></u></i></b>".
            if (r.format.underline)
                text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
            if (r.format.italic)
                text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
            if (r.format.bold)
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            html += text;
        }
        html += QStringLiteral("</p>");
        lines.append(html);
    }
    return lines.join(QLatin1String("\r\n"));
}

} // namespace Rtf
