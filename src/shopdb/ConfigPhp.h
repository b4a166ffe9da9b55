#pragma once

#include "core/AppContext.h"

#include <QList>
#include <QString>
#include <functional>

// One line of the shop's "config.php" as the editor shows it: key, value and remark.
//
// An assignment in the form the editor writes («$key = "value"; //remark») reads as its
// variable, its value (the PHP double-quoted string with "\\", "\"" and "\$" undone) and its
// remark. Every other line (statements, values without double quotes or with PHP escapes and
// variables inside, comments, "<?php", "?>", blank lines) shows whole as its key and is
// written back byte for byte as long as nobody changes it.
struct ConfigRow {
    QString key;
    QString value;
    QString remark;

    bool assignment = false; // read as an assignment in the editor's form
    QString variable;        // the variable a line assigns («$key»), also for kept lines
    QString original;        // the line as read, without its line break
    QString ending;          // its line break as read ("" on a last line without one)
    bool fromFile = false;
    // The line continues a statement, string or comment begun on an earlier line: it is never
    // an assignment of its own, and a merge moves it only with the line that began it.
    bool continuation = false;

    // Unchanged since it was read: written back exactly as it was.
    bool unchanged() const;
};

// Escaping for a PHP double-quoted string: "\", '"' and "$" get a backslash.
QString PhpQuote(const QString& value);

// The written form of an assignment: «key = "value";», then « //remark» when there is one.
// A "?>" in the remark is written as "? >": it would end PHP mode inside the comment.
QString ConfigAssignment(const QString& key, const QString& value, const QString& remark);

// A key the editor may write as an assignment: a plain «$name» or «$name[...]» whose indexes
// are numbers or quoted texts without quotes, backslashes or "$" inside.
bool ConfigKeyAllowed(const QString& key);

// Whether text is sound PHP to put in place of "config.php": no string, comment or statement
// left open at its end, and, where PHP is installed, "php -l" finds no syntax error. False
// with the reason (never quoting the file's content).
bool ConfigTextSound(const QString& text, QString* reason = nullptr);

class ConfigPhpFile {
public:
    // False when the file cannot be read (then nothing changes).
    bool load(const QString& path, QString* error = nullptr);
    void parse(const QString& text);
    QString text() const;
    // Written through a temporary file, readable by its owner only (it holds the database
    // password), in the encoding it was read in while the text fits it. A changed row whose
    // key is neither allowed (ConfigKeyAllowed), blank, a comment, "<?php" nor "?>" stops the
    // write: nothing is written, error names the row.
    bool save(const QString& path, QString* error = nullptr) const;
    // The first changed row that save() would refuse, with its reason; true when there is none.
    bool checkKeys(QString* error = nullptr) const;

    // The first row assigning variable (exact, after trimming), or -1.
    int indexOfVariable(const QString& variable) const;
    // Replaces the first assignment below the first line whose variable is key («$dbhost =»,
    // letter case ignored) by «key "value";». False when there is none.
    bool setConnectionValue(const QString& key, const QString& value);

    QList<ConfigRow> rows;
    bool utf8 = true;
};

// Takes the user's values from current into the newer template: every variable of the
// template that current assigns gets current's value (its first assignment); a line of
// current that the editor cannot rewrite replaces the template's line whole, and a statement
// over several lines (in either file) is replaced whole by the user's statement. Variables
// only in current are dropped, those only in the template keep the template's value.
void MergeConfig(ConfigPhpFile& templ, const ConfigPhpFile& current);

// The logic of the shop configuration editor: "config.php" in ShopDir + "config/", with a
// pending "config.up" merged in when it is read.
class ShopConfigEditor {
public:
    explicit ShopConfigEditor(AppContext& ctx) : m_ctx(ctx) {}

    QString configPath() const;
    QString templatePath() const;

    // BitBtn3Click (also on showing): a pending "config.up" is merged with "config.php" and
    // written, or becomes "config.php" when there is none; then "config.php" is read. Errors
    // leave whatever could be read. A merge whose result is not sound PHP (ConfigTextSound)
    // writes nothing and keeps both files; the log says why.
    void reRead();
    // BitBtn1Click: writes the rows to "config.php" and marks the configuration as not yet
    // uploaded. False with error set when it cannot be written.
    bool write(QString* error = nullptr);

    ConfigPhpFile file;
    // The window caption while a merge runs.
    std::function<void(const QString&)> onCaption;

private:
    AppContext& m_ctx;
};

// A pending "config.up" merged into "config.php" and written, as the settings window and the
// start timer do it. False when there is none or the merge could not be written.
bool ApplyPendingConfigUpdate(AppContext& ctx);

// The setup assistant's step "shopcfg" is not done: the configuration changed and must be
// uploaded again.
void MarkShopConfigNotUploaded(AppContext& ctx);
