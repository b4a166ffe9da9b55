#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A form of an HTML page as a browser sees it: its controls in document order, their values
// editable, and the data a browser would send when one of its buttons is pressed.
struct HtmlFormElement {
    QString tag;  // "input", "textarea", "button" or "select"
    QString type; // lower-case input or button type ("text", "hidden", "submit", ...)
    QString name;
    QString value;
    bool checked = false;
    // Text, hidden and password inputs, text areas and buttons (submit buttons too).
    bool isTextEditable() const;
    bool isSubmit() const;
};

struct HtmlForm {
    QString action;
    QString method; // lower case, "get" when not declared
    QList<HtmlFormElement> elements;

    // The address the form sends to, resolved against the page's own address.
    QUrl target(const QUrl& pageUrl) const;
    // application/x-www-form-urlencoded data (UTF-8) of the successful controls, with the
    // pressed submit button (index into elements, -1 for none). Values go byte for byte: line
    // breaks are not made CR LF as a browser makes them.
    QByteArray encode(int pressedSubmit) const;
};

// The form with that name (exact comparison) in the page, if there is one. A page that would
// cost the parser work out of proportion to its size (nested past a thousand levels, or with
// formatting left open before many blocks) is not read; refusal then says why.
std::optional<HtmlForm> FindHtmlForm(const QByteArray& html, const QString& name,
                                     QString* refusal = nullptr);
