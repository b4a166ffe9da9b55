/*
 * Finds a named form in an HTML page and turns its controls into editable elements and URL-encoded
 * form data. FindHtmlForm first runs whyNotRead, a cheap single pass over the bytes that estimates
 * nesting depth and how often open formatting elements would be re-created, and refuses the page
 * when either is too large. Only then does gumbo parse the page. findForm walks the tree depth
 * first to the first form with the exact name, and collectControls gathers its input, textarea,
 * button and select elements in document order. HtmlForm::encode then serialises the named
 * controls as a browser sends them for the button given.
 */
#include "shopdb/HtmlForm.h"

#include <gumbo.h>

#include <cctype>
#include <initializer_list>

namespace {

// A missing attribute gives an empty string, so callers that must tell an absent attribute from an
// empty one use hasAttribute.
QString attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

bool hasAttribute(const GumboElement& e, const char* name) {
    return gumbo_get_attribute(&e.attributes, name) != nullptr;
}

// Concatenates the text of all descendants depth first, so "<b>a</b>c" gives "ac". Comments and
// other node kinds add nothing.
QString textOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA)
        return QString::fromUtf8(node->v.text.text);
    QString out;
    if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            out += textOf(static_cast<const GumboNode*>(children.data[i]));
    }
    return out;
}

// Only non-control elements recurse into their children. A control is recorded once and its
// content is read in place, as a textarea's text or a select's options. Its name is taken after
// the switch, for every kind of control.
void collectControls(const GumboNode* node, HtmlForm& form) {
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement& e = node->v.element;
    HtmlFormElement control;
    switch (e.tag) {
    case GUMBO_TAG_INPUT:
        control.tag = QStringLiteral("input");
        // The type is lower-cased and a missing one becomes "text", as in a browser. Unknown types
        // are kept as written.
        control.type = attribute(e, "type").toLower();
        if (control.type.isEmpty())
            control.type = QStringLiteral("text");
        control.value = attribute(e, "value");
        control.checked = hasAttribute(e, "checked");
        break;
    case GUMBO_TAG_TEXTAREA:
        control.tag = QStringLiteral("textarea");
        control.type = QStringLiteral("textarea");
        control.value = textOf(node);
        // A browser drops the newline that directly follows the start tag.
        if (control.value.startsWith(u'\n'))
            control.value.remove(0, 1);
        break;
    case GUMBO_TAG_BUTTON:
        control.tag = QStringLiteral("button");
        control.type = attribute(e, "type").toLower();
        if (control.type.isEmpty())
            control.type = QStringLiteral("submit");
        control.value = attribute(e, "value");
        break;
    // Only direct option children are scanned. The value is the first option's until an option
    // with "selected" is met, and the loop stops there. For options a, b (selected) and c
    // (selected) the value is b. A select without options keeps an empty value.
    case GUMBO_TAG_SELECT: {
        control.tag = QStringLiteral("select");
        control.type = QStringLiteral("select");
        const GumboVector& options = e.children;
        bool first = true;
        for (unsigned i = 0; i < options.length; ++i) {
            const auto* option = static_cast<const GumboNode*>(options.data[i]);
            if (option->type != GUMBO_NODE_ELEMENT || option->v.element.tag != GUMBO_TAG_OPTION)
                continue;
            const GumboElement& o = option->v.element;
            // An option without a value attribute sends its trimmed text, as a browser does.
            const QString value =
                hasAttribute(o, "value") ? attribute(o, "value") : textOf(option).trimmed();
            if (first || hasAttribute(o, "selected"))
                control.value = value;
            if (hasAttribute(o, "selected"))
                break;
            first = false;
        }
        break;
    }
    default: {
        const GumboVector& children = e.children;
        for (unsigned i = 0; i < children.length; ++i)
            collectControls(static_cast<const GumboNode*>(children.data[i]), form);
        return;
    }
    }
    control.name = attribute(e, "name");
    form.elements.append(control);
}

// Depth-first search in document order that returns the first form whose name matches exactly,
// with letter case counted. Forms inside a matching form are never reached.
const GumboNode* findForm(const GumboNode* node, const QString& name) {
    if (node->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_FORM && attribute(e, "name") == name)
        return node;
    for (unsigned i = 0; i < e.children.length; ++i) {
        if (const GumboNode* found =
                findForm(static_cast<const GumboNode*>(e.children.data[i]), name))
            return found;
    }
    return nullptr;
}

// Pages nested deeper than this are not read: the parser's work grows with the depth at every
// tag. Browsers stop nesting at 512 levels.
constexpr qsizetype kMaxNesting = 1024;

// Exact byte comparison; callers pass lower-cased names.
bool isOneOf(const QByteArray& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

// Formatting elements the parser re-creates inside every following block while they are open:
// each unclosed one costs an element per paragraph, cell or text after it.
bool isFormatting(const QByteArray& name) {
    return isOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                          "strike", "strong", "tt", "u"});
}

// Why the page is not read, or nothing when it is: estimated in one pass from above. The start
// tags of elements that are neither void nor closed by their next sibling are stacked, an end
// tag closes up to the innermost element of its name; comments and the text of script, style,
// textarea and title are skipped. A page nested deeper than kMaxNesting, or whose open
// formatting elements the parser would re-create more often than the page has bytes (plus a
// margin), would cost work and memory out of proportion to its size.
QString whyNotRead(const QByteArray& html) {
    // Works on a lower-cased copy, so tag names and the markers searched for match whatever their
    // case.
    const QByteArray lower = html.toLower();
    const qsizetype n = lower.size();
    // Allowed re-creations grow with the page, plus a fixed margin. A 50,000-byte page may cost
    // 150,000 before it is refused.
    const qint64 recreationBudget = qint64(n) + 100000;
    qint64 recreations = 0;
    QList<QByteArray> open;
    qsizetype formattingOpen = 0;
    // Only the first non-space byte after a tag is charged, so a run of text costs once rather
    // than once per character.
    bool afterTag = true;
    qsizetype i = 0;
    // Position of the '>' that ends a tag, skipping any inside quoted attribute values. Gives n
    // when the tag never ends.
    const auto tagEnd = [&](qsizetype from) {
        char quote = 0;
        for (qsizetype j = from; j < n; ++j) {
            const char c = lower[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return j;
            }
        }
        return n;
    };
    // Takes letters and digits only, so "h1" is whole and "<my-tag" reads as "my".
    const auto nameAt = [&](qsizetype from) {
        qsizetype end = from;
        while (end < n && (std::isalnum(static_cast<unsigned char>(lower[end])) != 0))
            ++end;
        return lower.mid(from, end - from);
    };
    const QString tooCostly =
        QStringLiteral("Die Seite des Shops lässt zu viele Formatierungen offen, um ihr "
                       "Formular zu lesen (%1 Bytes); sie wird nicht gelesen.")
            .arg(n);
    while (i < n) {
        // A text byte, or a '<' as the page's last byte.
        if (lower[i] != '<' || i + 1 >= n) {
            if (afterTag && !std::isspace(static_cast<unsigned char>(lower[i]))) {
                afterTag = false;
                // Each text run costs one re-creation per open formatting element. Three unclosed
                // <b> followed by ten paragraphs of text cost 30.
                recreations += formattingOpen;
                if (recreations > recreationBudget)
                    return tooCostly;
            }
            ++i;
            continue;
        }
        // A comment is skipped past its "-->", or to the end of the page when it is never closed.
        if (lower.mid(i, 4) == "<!--") {
            const qsizetype end = lower.indexOf("-->", i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool endTag = lower[i + 1] == '/';
        const qsizetype nameStart = i + (endTag ? 2 : 1);
        // A '<' not followed by a letter, such as "<!doctype", "< 3" or "</ ", is passed over on
        // its own. What follows it is read as text.
        if (nameStart >= n || !std::isalpha(static_cast<unsigned char>(lower[nameStart]))) {
            ++i;
            continue;
        }
        const QByteArray name = nameAt(nameStart);
        const qsizetype end = tagEnd(nameStart + name.size());
        i = end + 1;
        afterTag = true;
        if (endTag) {
            // An end tag pops the innermost open element of its name and everything above it, and
            // the formatting count drops for each one removed. An end tag with no open match
            // changes nothing.
            const qsizetype at = open.lastIndexOf(name);
            if (at >= 0) {
                for (qsizetype k = at; k < open.size(); ++k)
                    formattingOpen -= isFormatting(open[k]) ? 1 : 0;
                open.resize(at);
            }
            continue;
        }
        // A start tag is charged like a text run, since it opens a new place for formatting to be
        // re-created.
        recreations += formattingOpen;
        if (recreations > recreationBudget)
            return tooCostly;
        // A start tag written as "<x/>" opens nothing.
        if (end > 0 && lower[end - 1] == '/')
            continue;
        // Void elements and elements closed by their next sibling are never stacked, so unclosed
        // <p>, <li> or <td> do not deepen the estimate.
        if (isOneOf(name, {"area",   "base",  "br",    "col",      "embed",  "hr",     "img",
                           "input",  "link",  "meta",  "param",    "source", "track",  "wbr",
                           "keygen", "p",     "li",    "dt",       "dd",     "option", "optgroup",
                           "tr",     "td",    "th",    "rb",       "rt",     "rtc",    "rp",
                           "thead",  "tbody", "tfoot", "colgroup", "caption"}))
            continue;
        open.append(name);
        formattingOpen += isFormatting(name) ? 1 : 0;
        // Checked after the push, so the 1025th open element refuses the page.
        if (open.size() > kMaxNesting)
            return QStringLiteral("Die Seite des Shops ist tiefer als %1 Ebenen verschachtelt; "
                                  "sie wird nicht gelesen.")
                .arg(kMaxNesting);
        // The content of raw-text elements is jumped over to the next "</name", so tags inside a
        // script are not counted. The element stays stacked until its end tag pops it. When no end
        // tag follows, the rest of the page is skipped.
        if (isOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                           "noframes", "plaintext"})) {
            const qsizetype close = lower.indexOf("</" + name, i);
            i = close < 0 ? n : close;
        }
    }
    return QString();
}

// Percent-encodes the UTF-8 of text except unreserved characters. Spaces are kept unencoded and
// then made '+'. For example, "a b&c" gives "a+b%26c" and a line break gives "%0A".
QByteArray encodePart(const QString& text) {
    // Byte for byte: a browser would make every line break CR LF, but a value (a statement's
    // text) must reach the server as it is, as it does in the address.
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArray(" "));
    encoded.replace(' ', '+');
    return encoded;
}

} // namespace

// Select, checkbox, radio, file and image controls are not edited as text.
bool HtmlFormElement::isTextEditable() const {
    if (tag == QLatin1String("textarea") || tag == QLatin1String("button"))
        return true;
    return tag == QLatin1String("input") &&
           (type == QLatin1String("text") || type == QLatin1String("hidden") ||
            type == QLatin1String("password") || type == QLatin1String("submit") ||
            type == QLatin1String("button") || type == QLatin1String("reset"));
}

// Only an explicit or default submit type counts. A button of type "button" or "reset" does not.
bool HtmlFormElement::isSubmit() const {
    return (tag == QLatin1String("input") || tag == QLatin1String("button")) &&
           type == QLatin1String("submit");
}

// An empty action sends to the page itself. A relative one resolves against the page, so
// "save.php" on ".../admin/index.php" gives ".../admin/save.php".
QUrl HtmlForm::target(const QUrl& pageUrl) const {
    return action.isEmpty() ? pageUrl : pageUrl.resolved(QUrl(action));
}

// Skips controls without a name. Buttons of every kind, and submit, reset, image and file inputs,
// are sent only when their index equals pressedSubmit, so -1 sends none of them. Checkboxes and
// radios are sent only when checked, with "on" for an empty value. For example, a text "q" holding
// "x y" and pressed submit "go" = "OK" give "q=x+y&go=OK".
QByteArray HtmlForm::encode(int pressedSubmit) const {
    QByteArray out;
    for (int i = 0; i < elements.size(); ++i) {
        const HtmlFormElement& e = elements[i];
        if (e.name.isEmpty())
            continue;
        if (e.tag == QLatin1String("button") || e.isSubmit() || e.type == QLatin1String("button") ||
            e.type == QLatin1String("reset") || e.type == QLatin1String("image") ||
            e.type == QLatin1String("file")) {
            if (i != pressedSubmit)
                continue;
        }
        if ((e.type == QLatin1String("checkbox") || e.type == QLatin1String("radio")) && !e.checked)
            continue;
        QString value = e.value;
        if ((e.type == QLatin1String("checkbox") || e.type == QLatin1String("radio")) &&
            value.isEmpty())
            value = QStringLiteral("on");
        if (!out.isEmpty())
            out += '&';
        out += encodePart(e.name) + '=' + encodePart(value);
    }
    return out;
}

std::optional<HtmlForm> FindHtmlForm(const QByteArray& html, const QString& name,
                                     QString* refusal) {
    // The cheap scan runs first so that a costly page never reaches the parser.
    const QString why = whyNotRead(html);
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    }
    // Parse errors are not needed, and gumbo keeps a copy of the open elements with each.
    GumboOptions options = kGumboDefaultOptions;
    // With no errors kept, gumbo stores none of the per-error copies that the comment above
    // describes.
    options.max_errors = 0;
    GumboOutput* output =
        gumbo_parse_with_options(&options, html.constData(), static_cast<size_t>(html.size()));
    std::optional<HtmlForm> result;
    // Action and method are read from the form itself. The controls come from its descendants, and
    // every value is copied into a QString before the tree is freed.
    if (const GumboNode* node = findForm(output->root, name)) {
        HtmlForm form;
        form.action = attribute(node->v.element, "action");
        form.method = attribute(node->v.element, "method").toLower();
        if (form.method.isEmpty())
            form.method = QStringLiteral("get");
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            collectControls(static_cast<const GumboNode*>(children.data[i]), form);
        result = form;
    }
    gumbo_destroy_output(&options, output);
    return result;
}
