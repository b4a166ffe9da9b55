// The shop's "config.php": reading, writing, the "config.up" merge and the connection keys.

#include "shopdb/ConfigPhp.h"
#include "PhpFiles.h"
#include "shopdb/ShopDatabaseSetup.h"
#include "shopdb/ShopGateway.h"
#include "shopdb/ShopSqlExecutor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary home with an empty shop/config folder; ShopDir ends in "/"
// because every path below is built by appending to it.
class ConfigPhpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the temporary directory every path below would be invalid, so the test stops.
        ASSERT_TRUE(home.isValid());
        ctx.folders.ShopDir = home.path() + "/shop/";
        ASSERT_TRUE(QDir().mkpath(ctx.folders.ShopDir + "config"));
    }
    // The shop's configuration file; config.up beside it is the pending template that the merge
    // tests place.
    QString configPath() const { return ctx.folders.ShopDir + "config/config.php"; }
    QString templatePath() const { return ctx.folders.ShopDir + "config/config.up"; }

    QTemporaryDir home;
    // Declared after home because members are initialised in declaration order and this
    // initializer reads home's path, which puts the registry file in the per-test directory.
    AppContext ctx{home.filePath("registry.ini")};
};

// Covers each row kind the parser distinguishes: the PHP open and close tags, an assignment with
// and without a "//" remark, an empty line, and a value whose PHP escapes decode to a"b$c\d.
const char kExample[] = "<?php\n"
                        "$shopname = \"Mein Shop\"; //Titel\n"
                        "$url = \"http://www.example.de/shop/\";\n"
                        "\n"
                        "$dbpass = \"a\\\"b\\$c\\\\d\"; //Passwort\n"
                        "?>\n";

} // namespace

TEST_F(ConfigPhpTest, ReadsTheAssignmentForm) {
    ConfigPhpFile file;
    file.parse(QString::fromUtf8(kExample));
    // One row per line; the final newline after "?>" adds no seventh row.
    ASSERT_EQ(file.rows.size(), 6);
    struct Row {
        QString key, value, remark;
        bool assignment;
    };
    const QList<Row> expected = {
        {"<?php", "", "", false},
        {"$shopname", "Mein Shop", "Titel", true},
        {"$url", "http://www.example.de/shop/", "", true},
        {"", "", "", false},
        {"$dbpass", "a\"b$c\\d", "Passwort", true},
        {"?>", "", "", false},
    };
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(file.rows[i].key, expected[i].key) << i;
        EXPECT_EQ(file.rows[i].value, expected[i].value) << i;
        EXPECT_EQ(file.rows[i].remark, expected[i].remark) << i;
        EXPECT_EQ(file.rows[i].assignment, expected[i].assignment) << i;
    }
    // Unchanged, it is written back as it was.
    EXPECT_EQ(file.text(), QString::fromUtf8(kExample));
    // A changed row takes the written form; the others stay.
    file.rows[1].value = "Teehaus \"Müller\"";
    file.rows[2].remark = "Adresse";
    EXPECT_EQ(file.text(), QString::fromUtf8("<?php\n"
                                             "$shopname = \"Teehaus \\\"Müller\\\"\"; //Titel\n"
                                             "$url = \"http://www.example.de/shop/\"; //Adresse\n"
                                             "\n"
                                             "$dbpass = \"a\\\"b\\$c\\\\d\"; //Passwort\n"
                                             "?>\n"));
}

TEST_F(ConfigPhpTest, KeepsEveryOtherLineByteForByte) {
    // Windows line ends, a missing final newline, and lines that only look like settings:
    // single-quoted and unquoted values, escapes, interpolation, code, a block comment and a "#"
    // comment.
    const QByteArray text = "<?php\r\n"
                            "define('SHOP', 1); // statement\r\n"
                            "$seiten = 30;\r\n"
                            "$single = 'x';\r\n"
                            "$zeile = \"a\\nb\";\r\n"
                            "$pfad = \"$root/abilder\";\r\n"
                            "if ($a == \"b\") { $c = \"d\"; }\r\n"
                            "$mehr = \"a\" . \"b\";\r\n"
                            "/* alt:\r\n"
                            "$dbhost = \"alt\";\r\n"
                            "*/\r\n"
                            "# Kommentar\r\n"
                            "   \r\n"
                            "$dbhost = \"localhost\";\r\n"
                            "?>";
    ConfigPhpFile file;
    file.parse(QString::fromUtf8(text));
    // Byte-identical, line ends and the missing final newline included.
    EXPECT_EQ(file.text().toUtf8(), text);
    // Rows 0 to 12 are all kept lines, the $dbhost inside the block comment among them; only row
    // 13 is an assignment.
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(file.rows[i].assignment) << file.rows[i].original.toStdString();
    EXPECT_TRUE(file.rows[13].assignment);
    // The connection key goes to the assignment, not to the commented-out line.
    ASSERT_TRUE(file.setConnectionValue("$dbhost =", "db.example:3307"));
    const QString written = file.text();
    EXPECT_TRUE(written.contains("$dbhost = \"alt\";\r\n*/"));
    EXPECT_TRUE(written.contains("\r\n$dbhost = \"db.example:3307\";\r\n?>"));

    // A kept line that the user edits becomes an assignment.
    file.rows[2].key = "$seiten";
    file.rows[2].value = "40";
    EXPECT_TRUE(file.text().contains("\r\n$seiten = \"40\";\r\n"));
}

TEST_F(ConfigPhpTest, WindowsFilesStayInTheirCodePage) {
    // Bytes that are not valid UTF-8, as a file saved in a Windows code page holds them.
    const QByteArray text = "<?php\n$shopname = \"M\xFCller\";\n// \xE4\xF6\xFC\n?>\n";
    writeBytes(configPath(), text);
    ConfigPhpFile file;
    ASSERT_TRUE(file.load(configPath()));
    // The loader recorded that the file is not UTF-8 and decoded its bytes so that the value
    // matches the text below.
    EXPECT_FALSE(file.utf8);
    EXPECT_EQ(file.rows[1].value, QString::fromUtf8("Müller"));
    ASSERT_TRUE(file.save(configPath()));
    // Saving encodes back to the file's own code page, so the bytes come out unchanged.
    EXPECT_EQ(readBytes(configPath()), text);
    // The saved file is readable by its owner only, as it holds the database password.
    EXPECT_EQ(QFile::permissions(configPath()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(ConfigPhpTest, MergesTheTemplateWithTheUsersValues) {
    writeBytes(templatePath(), "<?php\n"
                               "$dbhost = \"localhost\"; //Server\n"
                               "$neu = \"Vorgabe\"; //neu im Update\n"
                               "$seiten = \"30\";\n"
                               "$doppelt = \"t\";\n"
                               "?>\n");
    writeBytes(configPath(), "<?php\n"
                             "$doppelt = \"erster\";\n"
                             "$dbhost = \"db.example\"; //alt\n"
                             "$doppelt = \"zweiter\";\n"
                             "$seiten = 40;\n"
                             "$alt = \"weg\";\n"
                             "?>\n");
    // Set beforehand so the merge can be seen to reset it to 0 below.
    ctx.settings.AssistantMarks[1][2] = 1;
    ShopConfigEditor editor(ctx);
    QStringList captions;
    editor.onCaption = [&](const QString& c) { captions.append(c); };
    // With config.up present, reRead merges it first and reports the single wait caption.
    editor.reRead();
    EXPECT_EQ(captions, QStringList({"Bitte warten es wird das Update ausgeführt ..."}));
    EXPECT_FALSE(QFile::exists(templatePath()));
    // $dbhost keeps the user's value with the template's remark, $neu enters with its default,
    // $seiten keeps the user's unquoted line, the first of two $doppelt lines wins, and $alt,
    // missing from the template, is dropped; the template's order is kept.
    EXPECT_EQ(readBytes(configPath()), QByteArray("<?php\n"
                                                  "$dbhost = \"db.example\"; //Server\n"
                                                  "$neu = \"Vorgabe\"; //neu im Update\n"
                                                  "$seiten = 40;\n"
                                                  "$doppelt = \"erster\";\n"
                                                  "?>\n"));
    // Row 1 is $dbhost, after the "<?php" row, so the editor holds the merged file.
    EXPECT_EQ(editor.file.rows[1].value, "db.example");
    EXPECT_EQ(ctx.settings.AssistantMarks[1][2], 0);
    EXPECT_EQ(phpValue(configPath(), "doppelt"), "erster");
}

TEST_F(ConfigPhpTest, TemplateAloneBecomesTheConfiguration) {
    const QByteArray templ = "<?php\n$shopname = \"Neu\";\n?>\n";
    // No config.php exists, only the template.
    writeBytes(templatePath(), templ);
    ShopConfigEditor editor(ctx);
    editor.reRead();
    EXPECT_FALSE(QFile::exists(templatePath()));
    // The template becomes config.php byte for byte and is removed.
    EXPECT_EQ(readBytes(configPath()), templ);
    ASSERT_EQ(editor.file.rows.size(), 3);
    EXPECT_EQ(editor.file.rows[1].value, "Neu");
    // Nothing pending: re-reading only reads.
    EXPECT_FALSE(ApplyPendingConfigUpdate(ctx));
}

TEST_F(ConfigPhpTest, ConnectionKeysReachPhpUnchanged) {
    // Starts from the shop's own config.php in the source tree, so the keys are written into the
    // real file layout.
    writeBytes(configPath(), readBytes(QString::fromUtf8(SHOPMOD_SOURCE_DIR_DEFAULT) +
                                       "/peer/shop/config/config.php"));
    ShopGateway gateway(ctx);
    ShopSqlExecutor executor(ctx, gateway);
    ShopDatabaseSetup setup(ctx, gateway, executor);
    SQLServerForm form;
    form.kind = "MySQL";
    // Each value carries characters that matter inside PHP strings: a backquote, an apostrophe,
    // and in the password surrounding spaces, a double quote, "$", "{$x}", backslashes and a
    // non-ASCII letter.
    form.host = "db.example:3307";
    form.database = "shop`1";
    form.user = "o'brien";
    form.password = QString::fromUtf8(" pa\"ss$wort\\ä{$x}\\n ");
    ASSERT_TRUE(setup.writeConnectionToShopConfig(form));
    // phpValue reads the file back through PHP, so each value must arrive exactly as set.
    EXPECT_EQ(phpValue(configPath(), "dbhost"), "db.example:3307");
    EXPECT_EQ(phpValue(configPath(), "dbname"), "shop`1");
    EXPECT_EQ(phpValue(configPath(), "dbuser"), "o'brien");
    // Trimmed, as every connection value is.
    EXPECT_EQ(phpValue(configPath(), "dbpass"), form.password.trimmed());
    // An untouched setting of the shipped file keeps its value.
    EXPECT_EQ(phpValue(configPath(), "shopname"), QString::fromUtf8("Teehaus Müller Onlineshop"));
    ConfigPhpFile file;
    ASSERT_TRUE(file.load(configPath()));
    // The value ConfigPhpFile reads for $dbpass must equal what PHP saw.
    EXPECT_EQ(file.rows[file.indexOfVariable("$dbpass")].value, form.password.trimmed());
    EXPECT_EQ(file.rows[0].original, "<?php");

    // Without a configuration there is only the message.
    QFile::remove(configPath());
    SilentPrompt prompt;
    ctx.setPrompt(&prompt);
    EXPECT_FALSE(setup.writeConnectionToShopConfig(form));
    EXPECT_EQ(prompt.messages, QStringList({"Configdatei wurde nicht gefunden!"}));
    // Reset before prompt, a local, goes out of scope while ctx, a fixture member, still points at
    // it.
    ctx.setPrompt(nullptr);
}

TEST_F(ConfigPhpTest, FirstLineKeyStaysAndPendingTemplateIsMergedFirst) {
    // A file without "<?php" whose first line already holds $dbhost.
    writeBytes(configPath(), "$dbhost = \"erste Zeile\";\n$dbname = \"alt\";\n");
    // The remark that names "$dbuser =" is no place for that key.
    writeBytes(templatePath(), "$dbhost = \"erste Zeile\";\n$dbname = \"vorlage\"; //$dbuser = \n"
                               "$dbuser = \"vorlage\";\n");
    ShopGateway gateway(ctx);
    ShopSqlExecutor executor(ctx, gateway);
    ShopDatabaseSetup setup(ctx, gateway, executor);
    SQLServerForm form;
    form.host = "neu";
    form.database = "shop";
    form.user = "u";
    // The pending template is merged before the keys are written; in the result $dbname and
    // $dbuser hold the form's values, $dbuser on the line the template brought, no "<?php" line is
    // added and no $dbpass row appears.
    ASSERT_TRUE(setup.writeConnectionToShopConfig(form));
    EXPECT_FALSE(QFile::exists(templatePath()));
    EXPECT_EQ(readBytes(configPath()),
              QByteArray("$dbhost = \"erste Zeile\";\n$dbname = \"shop\";\n$dbuser = \"u\";\n"));
}

TEST_F(ConfigPhpTest, RemarksNeverEndPhpAndKeysAreOnlyVariables) {
    writeBytes(configPath(), kExample);
    ConfigPhpFile file;
    ASSERT_TRUE(file.load(configPath()));
    // A remark holding "?>" would end the PHP block if written as it is; the checks below show PHP
    // still reads the values after saving.
    file.rows[1].remark = "Titel ?> <?php echo 'eingeschleust'; ?>";
    file.rows[4].remark = "zwei\nZeilen ?"
                          "?>>";
    ASSERT_TRUE(file.save(configPath()));
    EXPECT_EQ(phpValue(configPath(), "shopname"), "Mein Shop");
    EXPECT_EQ(phpValue(configPath(), "dbpass"), "a\"b$c\\d");
    ConfigPhpFile back;
    ASSERT_TRUE(back.load(configPath()));
    // Read back, each "?>" in the remark has become "? >".
    EXPECT_EQ(back.rows[1].remark, "Titel ? > <?php echo 'eingeschleust'; ? >");

    // Keys that are a variable, with or without literal subscripts, an empty key or a lone comment
    // are saved; a key carrying further code or a "?>" is refused.
    const struct {
        const char* key;
        bool allowed;
    } cases[] = {
        {"$neu", true},
        {"$cfg['db']", true},
        {"$cfg[\"db\"][3]", true},
        {"$Größe", true},
        {"", true},
        {"// nur ein Kommentar", true},
        {"$a; system('id'); $b", false},
        {"$a[system('id')]", false},
        {"$a[\"$b\"]", false},
        {"?> <?php system('id');", false},
        {"<?php system('id');", false},
        {"echo 1", false},
        {"// Kommentar ?> <?php system('id');", false},
    };
    const QByteArray before = readBytes(configPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ConfigPhpFile edited = back;
        ConfigRow row;
        row.key = QString::fromUtf8(c.key);
        row.value = "1";
        edited.rows.insert(2, row);
        QString error;
        EXPECT_EQ(edited.save(configPath(), &error), c.allowed) << error.toStdString();
        if (c.allowed) {
            EXPECT_EQ(phpValue(configPath(), "shopname"), "Mein Shop");
            // Restored after an accepted save so every case compares against the same bytes.
            writeBytes(configPath(), before);
        } else {
            // Refused with a clear error; the file keeps what it had.
            EXPECT_TRUE(error.startsWith("Zeile 3: Der Schlüssel")) << error.toStdString();
            EXPECT_EQ(readBytes(configPath()), before);
        }
    }
}

TEST_F(ConfigPhpTest, StatementsOverSeveralLinesMoveWholeInTheMerge) {
    // The heredoc body holds a line that looks like a $dbhost assignment, the $dbpass string spans
    // two lines and the array three; each must move as one statement.
    writeBytes(configPath(), "<?php\n"
                             "$text = <<<'EOT'\n"
                             "$dbhost = \"aus dem Text\";\n"
                             "EOT;\n"
                             "$dbpass = \"erste\n"
                             "zweite\"; // mehrzeilig\n"
                             "$dbhost = \"db.example\";\n"
                             "$liste = array(\n"
                             "  'a' => 1,\n"
                             ");\n"
                             "$dbuser = \"ich\";\n"
                             "?>\n");
    writeBytes(templatePath(), "<?php\n"
                               "$dbhost = \"localhost\";\n"
                               "$dbpass = \"\";\n"
                               "$dbuser = \"vorlage\";\n"
                               "$text = <<<EOT\n"
                               "Vorgabe\n"
                               "EOT;\n"
                               "$liste = array();\n"
                               "$neu = \"x\";\n"
                               "?>\n");
    ShopConfigEditor editor(ctx);
    editor.reRead();
    EXPECT_FALSE(QFile::exists(templatePath()));
    // The user's $dbhost comes from the real assignment, not from the line inside the heredoc, and
    // the two-line $dbpass keeps its newline.
    EXPECT_EQ(phpValue(configPath(), "dbhost"), "db.example");
    EXPECT_EQ(phpValue(configPath(), "dbpass"), "erste\nzweite");
    EXPECT_EQ(phpValue(configPath(), "dbuser"), "ich");
    // The heredoc keeps its own text, so its body was not taken for a setting.
    EXPECT_EQ(phpValue(configPath(), "text"), "$dbhost = \"aus dem Text\";");
    EXPECT_EQ(phpValue(configPath(), "liste['a']"), "1");
    // $neu enters from the template, the one key the user's file lacks.
    EXPECT_EQ(phpValue(configPath(), "neu"), "x");
    EXPECT_TRUE(ConfigTextSound(QString::fromUtf8(readBytes(configPath()))));
}

TEST_F(ConfigPhpTest, AMergeInDoubtKeepsBothFiles) {
    const struct {
        const char* what;
        QByteArray current;
        QByteArray templ;
        const char* reason;
    } cases[] = {
        {"a string left open", "<?php\n$dbpass = \"offen;\n$a = 1;\n",
         "<?php\n$dbpass = \"\";\n$a = 2;\n?>\n", "Anführungszeichen"},
        {"a statement without its end", "<?php\n$dbpass = \"x\"\n", "<?php\n$dbpass = \"\"\n",
         "Anweisung endet nicht"},
        {"a syntax error only PHP sees", "<?php\n$dbpass = \"x\";\n",
         "<?php\n$dbpass = \"\";\n$b = );\n", "php -l meldet einen Syntaxfehler in Zeile 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(configPath(), c.current);
        writeBytes(templatePath(), c.templ);
        // Cleared so the first log entry belongs to this case.
        ctx.log.clear();
        ShopConfigEditor editor(ctx);
        editor.reRead();
        // The refusal leaves config.up in place, and a further attempt changes nothing either.
        EXPECT_FALSE(ApplyPendingConfigUpdate(ctx));
        EXPECT_EQ(readBytes(configPath()), c.current);
        EXPECT_EQ(readBytes(templatePath()), c.templ);
        ASSERT_FALSE(ctx.log.entries().isEmpty());
        // The first entry says neither file was touched and names the reason.
        const QString said = ctx.log.entries().first().text;
        EXPECT_TRUE(said.startsWith("config.up nicht übernommen, config.php und config.up "
                                    "bleiben unverändert: "))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
    }
}

TEST_F(ConfigPhpTest, LongLinesReadCorrectly) {
    // Comment openers and a value of a quarter megabyte on one line each.
    QString text = "<?php\n$lang = \"" + QString(240000, u'x') + "\"; //" +
                   QString("/* ").repeated(60000) + "\n";
    text += QString("/* */ ").repeated(40000) + "$b = \"y\";\n?>\n";
    ConfigPhpFile file;
    file.parse(text);
    // Four rows: the open tag, the long assignment, the line ending in $b, and the close tag.
    ASSERT_EQ(file.rows.size(), 4);
    EXPECT_TRUE(file.rows[1].assignment);
    EXPECT_EQ(file.rows[1].value.size(), 240000);
    // The openers sit inside the "//" remark of row 1, so row 2 is not read as the continuation of
    // a block comment.
    EXPECT_FALSE(file.rows[2].continuation);
    EXPECT_EQ(file.text(), text);
    EXPECT_TRUE(ConfigTextSound(text));
}
