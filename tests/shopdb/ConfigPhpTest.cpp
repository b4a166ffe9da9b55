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

class ConfigPhpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ctx.folders.ShopDir = home.path() + "/shop/";
        ASSERT_TRUE(QDir().mkpath(ctx.folders.ShopDir + "config"));
    }
    QString configPath() const { return ctx.folders.ShopDir + "config/config.php"; }
    QString templatePath() const { return ctx.folders.ShopDir + "config/config.up"; }

    QTemporaryDir home;
    AppContext ctx{home.filePath("registry.ini")};
};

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
    EXPECT_EQ(file.text().toUtf8(), text);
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
    const QByteArray text = "<?php\n$shopname = \"M\xFCller\";\n// \xE4\xF6\xFC\n?>\n";
    writeBytes(configPath(), text);
    ConfigPhpFile file;
    ASSERT_TRUE(file.load(configPath()));
    EXPECT_FALSE(file.utf8);
    EXPECT_EQ(file.rows[1].value, QString::fromUtf8("Müller"));
    ASSERT_TRUE(file.save(configPath()));
    EXPECT_EQ(readBytes(configPath()), text);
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
    ctx.settings.AssistantMarks[1][2] = 1;
    ShopConfigEditor editor(ctx);
    QStringList captions;
    editor.onCaption = [&](const QString& c) { captions.append(c); };
    editor.reRead();
    EXPECT_EQ(captions, QStringList({"Bitte warten es wird das Update ausgeführt ..."}));
    EXPECT_FALSE(QFile::exists(templatePath()));
    EXPECT_EQ(readBytes(configPath()), QByteArray("<?php\n"
                                                  "$dbhost = \"db.example\"; //Server\n"
                                                  "$neu = \"Vorgabe\"; //neu im Update\n"
                                                  "$seiten = 40;\n"
                                                  "$doppelt = \"erster\";\n"
                                                  "?>\n"));
    EXPECT_EQ(editor.file.rows[1].value, "db.example");
    EXPECT_EQ(ctx.settings.AssistantMarks[1][2], 0);
    EXPECT_EQ(phpValue(configPath(), "doppelt"), "erster");
}

TEST_F(ConfigPhpTest, TemplateAloneBecomesTheConfiguration) {
    const QByteArray templ = "<?php\n$shopname = \"Neu\";\n?>\n";
    writeBytes(templatePath(), templ);
    ShopConfigEditor editor(ctx);
    editor.reRead();
    EXPECT_FALSE(QFile::exists(templatePath()));
    EXPECT_EQ(readBytes(configPath()), templ);
    ASSERT_EQ(editor.file.rows.size(), 3);
    EXPECT_EQ(editor.file.rows[1].value, "Neu");
    // Nothing pending: re-reading only reads.
    EXPECT_FALSE(ApplyPendingConfigUpdate(ctx));
}

TEST_F(ConfigPhpTest, ConnectionKeysReachPhpUnchanged) {
    writeBytes(configPath(), readBytes(QString::fromUtf8(SHOPMOD_SOURCE_DIR_DEFAULT) +
                                       "/peer/shop/config/config.php"));
    ShopGateway gateway(ctx);
    ShopSqlExecutor executor(ctx, gateway);
    ShopDatabaseSetup setup(ctx, gateway, executor);
    SQLServerForm form;
    form.kind = "MySQL";
    form.host = "db.example:3307";
    form.database = "shop`1";
    form.user = "o'brien";
    form.password = QString::fromUtf8(" pa\"ss$wort\\ä{$x}\\n ");
    ASSERT_TRUE(setup.writeConnectionToShopConfig(form));
    EXPECT_EQ(phpValue(configPath(), "dbhost"), "db.example:3307");
    EXPECT_EQ(phpValue(configPath(), "dbname"), "shop`1");
    EXPECT_EQ(phpValue(configPath(), "dbuser"), "o'brien");
    // Trimmed, as every connection value is.
    EXPECT_EQ(phpValue(configPath(), "dbpass"), form.password.trimmed());
    EXPECT_EQ(phpValue(configPath(), "shopname"), QString::fromUtf8("Teehaus Müller Onlineshop"));
    ConfigPhpFile file;
    ASSERT_TRUE(file.load(configPath()));
    EXPECT_EQ(file.rows[file.indexOfVariable("$dbpass")].value, form.password.trimmed());
    EXPECT_EQ(file.rows[0].original, "<?php");

    // Without a configuration there is only the message.
    QFile::remove(configPath());
    SilentPrompt prompt;
    ctx.setPrompt(&prompt);
    EXPECT_FALSE(setup.writeConnectionToShopConfig(form));
    EXPECT_EQ(prompt.messages, QStringList({"Configdatei wurde nicht gefunden!"}));
    ctx.setPrompt(nullptr);
}

TEST_F(ConfigPhpTest, FirstLineKeyStaysAndPendingTemplateIsMergedFirst) {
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
    ASSERT_TRUE(setup.writeConnectionToShopConfig(form));
    EXPECT_FALSE(QFile::exists(templatePath()));
    EXPECT_EQ(readBytes(configPath()),
              QByteArray("$dbhost = \"erste Zeile\";\n$dbname = \"shop\";\n$dbuser = \"u\";\n"));
}
