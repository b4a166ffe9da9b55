/*
 * Compiles a filter text once into a tree of nodes, then evaluates that tree against each row slot
 * of a DataSet. Parser reads tokens on demand through advance and descends by precedence: OR binds
 * loosest, then AND, then NOT, then single predicates and parenthesised groups. Field names are
 * resolved to indexes, and literals are converted to the field's stored form, while parsing.
 * Errors therefore surface when the filter is built, with a 1-based position, and evaluation only
 * reads rowValue. FilterExpression keeps the root and the case option, which the evaluation
 * functions consult on every row.
 */
#include "core/DataSetFilter.h"

#include "core/DataSet.h"
#include "core/DataSetValues.h"

#include <cmath>

namespace {

enum class TokenKind { End, Name, Text, Number, Operator, Open, Close, Keyword };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text; // name, text literal, operator or upper-case keyword
    double number = 0;
    // Offset of the token's first character, reported in error messages.
    qsizetype position = 0;
};

enum class CompareOp { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like };

enum class LiteralKind { Text, Number, Boolean, Null };

// Either a field, when field is 0 or more, or a literal described by literal and the one value
// member that matches it.
struct Operand {
    int field = -1; // -1 for a literal
    LiteralKind literal = LiteralKind::Null;
    QString text;
    double number = 0;
    bool boolean = false;
};

// Numbers use up to 15 significant digits, so 2.50 gives "2.5"; NULL gives an empty string.
QString literalText(const Operand& o) {
    switch (o.literal) {
    case LiteralKind::Text:
        return o.text;
    case LiteralKind::Number:
        return QString::number(o.number, 'g', 15);
    case LiteralKind::Boolean:
        return o.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case LiteralKind::Null:
        break;
    }
    return QString();
}

// '%' any run of characters, '_' one character.
bool likeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs) {
    // Matching is greedy and backtracks only to the last '%'. For "Abc" against "A%c", '%' first
    // matches nothing, 'c' fails on 'b', starT moves on by one, and 'c' then matches at the end.
    // Trailing '%' in the pattern may match an empty rest.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto same = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || same(pattern[p], text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Like is never decided here and reports false; LIKE goes through likeMatch instead.
bool holds(CompareOp op, int c) {
    switch (op) {
    case CompareOp::Equal:
        return c == 0;
    case CompareOp::NotEqual:
        return c != 0;
    case CompareOp::Less:
        return c < 0;
    case CompareOp::Greater:
        return c > 0;
    case CompareOp::LessEqual:
        return c <= 0;
    case CompareOp::GreaterEqual:
        return c >= 0;
    case CompareOp::Like:
        break;
    }
    return false;
}

// Gives the operator that keeps the meaning when the operands swap, so 5 < [Qty] becomes [Qty] >
// 5; equality and LIKE stay as they are.
CompareOp mirrored(CompareOp op) {
    switch (op) {
    case CompareOp::Less:
        return CompareOp::Greater;
    case CompareOp::Greater:
        return CompareOp::Less;
    case CompareOp::LessEqual:
        return CompareOp::GreaterEqual;
    case CompareOp::GreaterEqual:
        return CompareOp::LessEqual;
    default:
        return op;
    }
}

} // namespace

// The kind decides which members matter. Or and And use both children and Not uses left. Constant
// uses constant, IsNull uses field and negate, and Truth uses field. FieldLiteral uses field, op,
// value, number or prefix, and FieldField uses field, otherField and op.
struct FilterExpression::Node {
    enum Kind { Or, And, Not, Constant, IsNull, Truth, FieldLiteral, FieldField };
    Kind kind = Constant;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    bool constant = false;
    bool negate = false;
    int field = -1;
    int otherField = -1;
    CompareOp op = CompareOp::Equal;
    QVariant value;    // the literal in the stored form of the field
    double number = 0; // the literal of a numeric field
    QString prefix;    // partial compare: "Ab*" matches texts beginning "Ab"
    bool partial = false;
};

namespace {

class Parser {
public:
    // advance runs once here so m_token always holds the next unread token. The text is held by
    // reference and must outlive the parser.
    Parser(const QString& text, const DataSet& dataSet, FilterOptions options)
        : m_text(text), m_dataSet(dataSet), m_options(options) {
        advance();
    }

    std::unique_ptr<FilterExpression::Node> parse() {
        auto node = parseOr();
        // Anything left after the outermost OR chain, such as a stray ')', is rejected.
        if (m_token.kind != TokenKind::End)
            fail(QStringLiteral("unerwartetes \"%1\"").arg(tokenText()));
        return node;
    }

private:
    using Node = FilterExpression::Node;

    // Positions in messages are 1-based; without an explicit position, the current token's start
    // is used.
    [[noreturn]] void fail(const QString& what, qsizetype position = -1) const {
        throw DataSetError(QStringLiteral("Fehler im Filter \"%1\" an Position %2: %3")
                               .arg(m_text)
                               .arg((position < 0 ? m_token.position : position) + 1)
                               .arg(what));
    }

    QString tokenText() const {
        return m_token.kind == TokenKind::End ? QStringLiteral("Ende") : m_token.text;
    }

    bool isKeyword(const char* word) const {
        return m_token.kind == TokenKind::Keyword && m_token.text == QLatin1String(word);
    }

    // Reads one token from m_pos and leaves m_pos just past it. At the end of the text it leaves
    // an End token whose position is the text length.
    void advance() {
        const qsizetype n = m_text.size();
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_token = Token();
        m_token.position = m_pos;
        if (m_pos >= n)
            return;
        const QChar c = m_text[m_pos];
        if (c == u'(' || c == u')') {
            m_token.kind = c == u'(' ? TokenKind::Open : TokenKind::Close;
            m_token.text = c;
            ++m_pos;
        } else if (c == u'\'') {
            m_token.kind = TokenKind::Text;
            ++m_pos;
            for (;;) {
                if (m_pos >= n)
                    fail(QStringLiteral("Text ohne schließendes Hochkomma"), m_token.position);
                // A doubled quote inside a text stands for one quote, so 'O''Neil' reads as
                // O'Neil.
                if (m_text[m_pos] == u'\'') {
                    if (m_pos + 1 < n && m_text[m_pos + 1] == u'\'') {
                        m_token.text += u'\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                m_token.text += m_text[m_pos++];
            }
        } else if (c == u'[') {
            // Bracketed names may hold spaces or keywords. The first ']' ends the name, which is
            // then trimmed.
            const qsizetype close = m_text.indexOf(u']', m_pos);
            if (close < 0)
                fail(QStringLiteral("Feldname ohne schließende Klammer"), m_token.position);
            m_token.kind = TokenKind::Name;
            m_token.text = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            m_pos = close + 1;
        } else if (c.isDigit() || (c == u'.' && m_pos + 1 < n && m_text[m_pos + 1].isDigit())) {
            qsizetype end = m_pos;
            while (end < n && (m_text[end].isDigit() || m_text[end] == u'.'))
                ++end;
            if (end < n && (m_text[end] == u'e' || m_text[end] == u'E')) {
                qsizetype e = end + 1;
                if (e < n && (m_text[e] == u'+' || m_text[e] == u'-'))
                    ++e;
                if (e < n && m_text[e].isDigit()) {
                    while (e < n && m_text[e].isDigit())
                        ++e;
                    end = e;
                }
            }
            bool ok = false;
            m_token.kind = TokenKind::Number;
            m_token.text = m_text.mid(m_pos, end - m_pos);
            m_token.number = m_token.text.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("ungültige Zahl \"%1\"").arg(m_token.text));
            m_pos = end;
        } else if (c == u'<' || c == u'>' || c == u'=' || c == u'!' || c == u'-') {
            QString op(c);
            // A following '=', or '>' after '<', makes a two-character operator. A lone '!' is
            // refused here, and pairs such as "==" or "-=" are refused later, when they are used.
            if (m_pos + 1 < n &&
                (m_text[m_pos + 1] == u'=' || (c == u'<' && m_text[m_pos + 1] == u'>')))
                op += m_text[m_pos + 1];
            if (op == u"!")
                fail(QStringLiteral("unbekannter Operator \"!\""));
            m_token.kind = TokenKind::Operator;
            m_token.text = op;
            m_pos += op.size();
        } else if (c.isLetterOrNumber() || c == u'_') {
            qsizetype end = m_pos;
            while (end < n && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
                ++end;
            m_token.text = m_text.mid(m_pos, end - m_pos);
            m_pos = end;
            // Keywords match in any case and are stored upper-case, so a field named like a
            // keyword has to be written in brackets.
            static const QStringList keywords = {QStringLiteral("AND"),  QStringLiteral("OR"),
                                                 QStringLiteral("NOT"),  QStringLiteral("IS"),
                                                 QStringLiteral("NULL"), QStringLiteral("LIKE"),
                                                 QStringLiteral("TRUE"), QStringLiteral("FALSE")};
            const QString upper = m_token.text.toUpper();
            if (keywords.contains(upper)) {
                m_token.kind = TokenKind::Keyword;
                m_token.text = upper;
            } else {
                m_token.kind = TokenKind::Name;
            }
        } else {
            fail(QStringLiteral("unerwartetes Zeichen \"%1\"").arg(c));
        }
    }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        // The loop builds left-nested nodes, so A OR B OR C becomes (A OR B) OR C, which evaluate
        // short-circuits from the left.
        while (isKeyword("OR")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::Or;
            node->left = std::move(left);
            node->right = parseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        while (isKeyword("AND")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::And;
            node->left = std::move(left);
            node->right = parseNot();
            left = std::move(node);
        }
        return left;
    }

    // NOT recurses into itself, so NOT NOT x is allowed, and it binds tighter than AND: NOT a AND
    // b is (NOT a) AND b.
    std::unique_ptr<Node> parseNot() {
        if (isKeyword("NOT")) {
            advance();
            auto node = std::make_unique<Node>();
            node->kind = Node::Not;
            node->left = parseNot();
            return node;
        }
        return parsePredicate();
    }

    // Consumes exactly one operand and leaves the token after it. A '-' is accepted only directly
    // before a number, which it negates.
    Operand parseOperand() {
        Operand o;
        const qsizetype position = m_token.position;
        if (m_token.kind == TokenKind::Name) {
            const Field* f = m_dataSet.findField(m_token.text);
            if (!f)
                fail(QStringLiteral("Feld '%1' nicht gefunden").arg(m_token.text));
            o.field = f->index();
        } else if (m_token.kind == TokenKind::Text) {
            o.literal = LiteralKind::Text;
            o.text = m_token.text;
        } else if (m_token.kind == TokenKind::Number) {
            o.literal = LiteralKind::Number;
            o.number = m_token.number;
        } else if (m_token.kind == TokenKind::Operator && m_token.text == u"-") {
            advance();
            if (m_token.kind != TokenKind::Number)
                fail(QStringLiteral("Zahl erwartet"));
            o.literal = LiteralKind::Number;
            o.number = -m_token.number;
        } else if (isKeyword("TRUE") || isKeyword("FALSE")) {
            o.literal = LiteralKind::Boolean;
            o.boolean = isKeyword("TRUE");
        } else if (isKeyword("NULL")) {
            o.literal = LiteralKind::Null;
        } else {
            fail(QStringLiteral("Feld oder Wert erwartet statt \"%1\"").arg(tokenText()), position);
        }
        advance();
        return o;
    }

    std::unique_ptr<Node> parsePredicate() {
        if (m_token.kind == TokenKind::Open) {
            advance();
            auto inner = parseOr();
            if (m_token.kind != TokenKind::Close)
                fail(QStringLiteral("\")\" erwartet"));
            advance();
            return inner;
        }
        const qsizetype position = m_token.position;
        Operand a = parseOperand();
        // IS [NOT] NULL is tested before comparison operators; after an operand, NOT may only
        // begin NOT LIKE.
        if (isKeyword("IS")) {
            advance();
            bool negate = false;
            if (isKeyword("NOT")) {
                negate = true;
                advance();
            }
            if (!isKeyword("NULL"))
                fail(QStringLiteral("NULL erwartet"));
            advance();
            return nullTest(a, negate);
        }
        bool negateLike = false;
        if (isKeyword("NOT")) {
            advance();
            if (!isKeyword("LIKE"))
                fail(QStringLiteral("LIKE erwartet"));
            negateLike = true;
        }
        if (isKeyword("LIKE")) {
            advance();
            Operand b = parseOperand();
            auto node = comparison(a, CompareOp::Like, b, position);
            if (!negateLike)
                return node;
            // NOT LIKE is a LIKE node wrapped in Not, so for a null field, where LIKE is false,
            // NOT LIKE is true.
            auto notNode = std::make_unique<Node>();
            notNode->kind = Node::Not;
            notNode->left = std::move(node);
            return notNode;
        }
        // '-' is left out because it only negates numbers; after an operand it ends the predicate,
        // and the caller then rejects it as unexpected.
        if (m_token.kind == TokenKind::Operator && m_token.text != u"-") {
            const QString symbol = m_token.text;
            CompareOp op = CompareOp::Equal;
            if (symbol == u"<>" || symbol == u"!=")
                op = CompareOp::NotEqual;
            else if (symbol == u"<")
                op = CompareOp::Less;
            else if (symbol == u">")
                op = CompareOp::Greater;
            else if (symbol == u"<=")
                op = CompareOp::LessEqual;
            else if (symbol == u">=")
                op = CompareOp::GreaterEqual;
            else if (symbol != u"=")
                fail(QStringLiteral("unbekannter Operator \"%1\"").arg(symbol));
            advance();
            Operand b = parseOperand();
            return comparison(a, op, b, position);
        }
        // A field or a truth value standing alone.
        auto node = std::make_unique<Node>();
        if (a.field >= 0) {
            node->kind = Node::Truth;
            node->field = a.field;
        } else if (a.literal == LiteralKind::Boolean) {
            node->constant = a.boolean;
        } else {
            fail(QStringLiteral("Vergleich erwartet"), position);
        }
        return node;
    }

    std::unique_ptr<Node> nullTest(const Operand& a, bool negate) {
        auto node = std::make_unique<Node>();
        // A literal operand is decided now: NULL IS NULL gives true, 5 IS NULL gives false, and
        // negate flips each.
        if (a.field < 0) {
            node->constant = (a.literal == LiteralKind::Null) != negate;
            return node;
        }
        node->kind = Node::IsNull;
        node->field = a.field;
        node->negate = negate;
        return node;
    }

    std::unique_ptr<Node> comparison(Operand a, CompareOp op, Operand b, qsizetype position) {
        // A literal on the left moves right with the operator mirrored, so later code can assume
        // the field comes first. LIKE keeps its order because pattern and text are not
        // interchangeable.
        if (a.field < 0 && b.field >= 0 && op != CompareOp::Like) {
            std::swap(a, b);
            op = mirrored(op);
        }
        // "= NULL" and "<> NULL" test for null.
        if (b.field < 0 && b.literal == LiteralKind::Null &&
            (op == CompareOp::Equal || op == CompareOp::NotEqual))
            return nullTest(a, op == CompareOp::NotEqual);
        auto node = std::make_unique<Node>();
        if (a.field < 0) {
            // Two literals: decided here.
            const int c = a.literal == LiteralKind::Number && b.literal == LiteralKind::Number
                              ? (a.number < b.number ? -1 : (a.number > b.number ? 1 : 0))
                              : sign(literalText(a).compare(literalText(b)));
            node->constant = op == CompareOp::Like
                                 ? likeMatch(literalText(a), literalText(b), caseSensitivity())
                                 : holds(op, c);
            return node;
        }
        node->field = a.field;
        node->op = op;
        if (b.field >= 0) {
            if (op == CompareOp::Like)
                fail(QStringLiteral("LIKE braucht einen Text"), position);
            node->kind = Node::FieldField;
            node->otherField = b.field;
            return node;
        }
        node->kind = Node::FieldLiteral;
        // Only = and <> with NULL became null tests; any other operator leaves an invalid value,
        // which is false for every row.
        if (b.literal == LiteralKind::Null) {
            node->value = QVariant(); // any other comparison with NULL is false
            return node;
        }
        const Field& f = m_dataSet.field(a.field);
        // LIKE on any field, and every comparison on a text field, keeps the literal as text. With
        // = or <>, a trailing '*' means a prefix test unless noPartialCompare is set: = 'Ab*'
        // keeps prefix "Ab" and matches texts that start with it.
        if (op == CompareOp::Like || IsTextType(f.type())) {
            node->prefix = literalText(b);
            node->partial = op != CompareOp::Like && !m_options.noPartialCompare &&
                            node->prefix.endsWith(u'*') &&
                            (op == CompareOp::Equal || op == CompareOp::NotEqual);
            if (node->partial)
                node->prefix.chop(1);
            node->value = QVariant(node->prefix);
            return node;
        }
        try {
            if (IsNumericType(f.type())) {
                // Against a numeric field TRUE counts as 1 and FALSE as 0. Text is parsed as a
                // Float with the locale, falling back to fromVariant on a DataSetError, and a null
                // result compares as 0.
                if (b.literal == LiteralKind::Number || b.literal == LiteralKind::Boolean) {
                    node->number = b.literal == LiteralKind::Number ? b.number : b.boolean;
                } else {
                    const FieldDef def(f.name(), FieldType::Float);
                    QVariant v;
                    try {
                        v = FieldValues::fromText(def, b.text, m_dataSet.locale());
                    } catch (const DataSetError&) {
                        v = FieldValues::fromVariant(def, b.text);
                    }
                    node->number = v.isValid() ? FieldValues::floatOf(v) : 0;
                }
                node->value = QVariant(node->number);
            } else if (f.type() == FieldType::Blob) {
                fail(QStringLiteral("Feld '%1' kann nicht verglichen werden").arg(f.name()),
                     position);
            } else if (b.literal == LiteralKind::Text) {
                try {
                    node->value = FieldValues::fromText(f.def(), b.text, m_dataSet.locale());
                } catch (const DataSetError&) {
                    node->value = FieldValues::fromVariant(f.def(), b.text);
                }
            } else {
                node->value = FieldValues::fromVariant(f.def(), b.literal == LiteralKind::Number
                                                                    ? QVariant(b.number)
                                                                    : QVariant(b.boolean));
            }
        } catch (const DataSetError& e) {
            // Conversion errors are rethrown with the predicate's position, so the message points
            // at the comparison.
            fail(e.message(), position);
        }
        // A literal that converts to null is rejected here, where it would otherwise make every
        // row fail.
        if (!node->value.isValid())
            fail(QStringLiteral("Wert für Feld '%1' fehlt").arg(f.name()), position);
        return node;
    }

    Qt::CaseSensitivity caseSensitivity() const {
        return m_options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    }

    const QString& m_text;
    const DataSet& m_dataSet;
    FilterOptions m_options;
    qsizetype m_pos = 0;
    Token m_token;
};

} // namespace

// Only the case option is kept, because the other options already shaped the tree while it was
// built. The parser is a temporary, so the text reference it holds ends with the constructor.
FilterExpression::FilterExpression(const QString& text, const DataSet& dataSet,
                                   FilterOptions options)
    : m_caseInsensitive(options.caseInsensitive) {
    m_root = Parser(text, dataSet, options).parse();
}

FilterExpression::~FilterExpression() = default;

bool FilterExpression::matches(const DataSet& dataSet, int slot) const {
    return evaluate(*m_root, dataSet, slot);
}

bool FilterExpression::evaluate(const Node& node, const DataSet& ds, int slot) const {
    switch (node.kind) {
    case Node::Or:
        return evaluate(*node.left, ds, slot) || evaluate(*node.right, ds, slot);
    case Node::And:
        return evaluate(*node.left, ds, slot) && evaluate(*node.right, ds, slot);
    case Node::Not:
        return !evaluate(*node.left, ds, slot);
    case Node::Constant:
        return node.constant;
    case Node::IsNull:
        // A null value matches IS NULL (negate false), and a non-null value matches IS NOT NULL
        // (negate true).
        return ds.rowValue(slot, node.field).isValid() == node.negate;
    case Node::Truth: {
        // A null field is false. Text is true only when it equals "true" ignoring case, numbers
        // are true when non-zero, and a non-null value of any other type is true.
        const QVariant v = ds.rowValue(slot, node.field);
        if (!v.isValid())
            return false;
        const FieldType type = ds.field(node.field).type();
        if (IsTextType(type))
            return FieldValues::textOf(v).compare(u"true", Qt::CaseInsensitive) == 0;
        if (type == FieldType::Boolean)
            return v.toBool();
        if (IsIntegerType(type))
            return FieldValues::integerOf(v) != 0;
        if (IsNumericType(type))
            return FieldValues::floatOf(v) != 0;
        return true;
    }
    case Node::FieldLiteral:
        return compareWithLiteral(node, ds, slot);
    case Node::FieldField:
        return compareFields(node, ds, slot);
    }
    return false;
}

bool FilterExpression::compareWithLiteral(const Node& node, const DataSet& ds, int slot) const {
    const QVariant v = ds.rowValue(slot, node.field);
    // A null row value fails every comparison, <> included.
    if (!v.isValid() || !node.value.isValid())
        return false;
    const Field& f = ds.field(node.field);
    const Qt::CaseSensitivity cs = m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (node.op == CompareOp::Like || IsTextType(f.type())) {
        // LIKE on a non-text field matches against the value as rendered with the locale.
        const QString text = IsTextType(f.type()) ? FieldValues::textOf(v)
                                                  : FieldValues::toText(f.type(), v, ds.locale());
        if (node.op == CompareOp::Like)
            return likeMatch(text, node.prefix, cs);
        // Partial tests return startsWith for = and its negation for <>.
        if (node.partial)
            return text.startsWith(node.prefix, cs) == (node.op == CompareOp::Equal);
        // Case-insensitive ordering compares the QStrings; case-sensitive ordering goes through
        // FieldValues::compare for the String type.
        const int c = m_caseInsensitive ? sign(text.compare(node.prefix, Qt::CaseInsensitive))
                                        : FieldValues::compare(FieldType::String, v, node.value);
        return holds(node.op, c);
    }
    if (IsNumericType(f.type())) {
        // Integer fields widen to double and compare against node.number, which parsing set for
        // every numeric field.
        const double x =
            IsIntegerType(f.type()) ? double(FieldValues::integerOf(v)) : FieldValues::floatOf(v);
        return holds(node.op, x < node.number ? -1 : (x > node.number ? 1 : 0));
    }
    // Remaining types compare the stored values through FieldValues::compare.
    return holds(node.op, FieldValues::compare(f.type(), v, node.value));
}

bool FilterExpression::compareFields(const Node& node, const DataSet& ds, int slot) const {
    const QVariant a = ds.rowValue(slot, node.field);
    const QVariant b = ds.rowValue(slot, node.otherField);
    // Either field being null makes the comparison false.
    if (!a.isValid() || !b.isValid())
        return false;
    const FieldType ta = ds.field(node.field).type();
    const FieldType tb = ds.field(node.otherField).type();
    int c;
    // Two numeric fields compare as doubles even when one is integer and the other float. Fields
    // of equal type use FieldValues::compare with the case option, and mixed types compare their
    // locale texts.
    if (IsNumericType(ta) && IsNumericType(tb)) {
        const double x =
            IsIntegerType(ta) ? double(FieldValues::integerOf(a)) : FieldValues::floatOf(a);
        const double y =
            IsIntegerType(tb) ? double(FieldValues::integerOf(b)) : FieldValues::floatOf(b);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (ta == tb) {
        c = FieldValues::compare(ta, a, b, m_caseInsensitive);
    } else {
        c = sign(FieldValues::toText(ta, a, ds.locale())
                     .compare(FieldValues::toText(tb, b, ds.locale()),
                              m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
    }
    return holds(node.op, c);
}
