// The windows "SQL-Server einstellungen" and "Shopkonfiguration", driven offscreen through
// their named controls.

#include "PhpFiles.h"
#include "shopdb/ui/TFM_Config.h"
#include "shopdb/ui/TFM_SQLServer.h"
#include "support/ShopDbTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Gives each test a program folder and a shop folder under the temporary home. It copies both SQL
// scripts into home/db and the fixture config.php into shop/config, and hooks in a SilentPrompt so
// the windows' messages collect in prompt.messages.
class ShopWindowsTest : public ShopDbTest {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        // None of the folder setup runs when the base SetUp skipped the test or hit a fatal
        // failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both folders end in '/', because configPath() and the SHOP.XXL path append file names
        // directly.
        ctx->folders.ProgramDir = home.path() + "/";
        ctx->folders.ShopDir = home.path() + "/shop/";
        ASSERT_TRUE(QDir().mkpath(home.path() + "/db"));
        // QFile::copy does not overwrite an existing file, so a script already present in home/db
        // makes this assertion fail.
        for (const char* script : {"dbdelete.sql", "dbschema.sql"})
            ASSERT_TRUE(
                QFile::copy(sourcePath(QString("db/") + script), home.path() + "/db/" + script));
        // section('/', 0, -2) drops the last part, so ".../shop/config/config.php" becomes
        // ".../shop/config".
        ASSERT_TRUE(QDir().mkpath(configPath().section('/', 0, -2)));
        writeBytes(configPath(), readBytes(sourcePath("peer/shop/config/config.php")));
        ctx->setPrompt(&prompt);
    }
    // The prompt is a member of this fixture, so it is detached from the context before the base
    // teardown; the null check covers a context that was never created.
    void TearDown() override {
        if (ctx)
            ctx->setPrompt(nullptr);
        ShopDbTest::TearDown();
    }
    QString configPath() const { return ctx->folders.ShopDir + "config/config.php"; }

    std::unique_ptr<TFM_SQLServer> openSettings() {
        auto window = std::make_unique<TFM_SQLServer>(*ctx, *gateway, *executor);
        window->show();
        return window;
    }
    // Finds a control by its object name. A missing control becomes a non-fatal failure that names
    // it, and nullptr is returned.
    template <class T> static T* child(QWidget& window, const char* name) {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    SilentPrompt prompt;
};

} // namespace

TEST_F(ShopWindowsTest, SettingsWindowShowsTheStoredValues) {
    ShopSettings& s = ctx->settings;
    s.SQL_Server = "MySQL";
    s.SQL_HTTP = "http://shop.example/laden//";
    // A stored "2" shows as a checked box; unchecking and pressing OK stores "" (see the next
    // test).
    s.SQL_Global = "2";
    s.ShopType = 1;
    s.OrderMail = "bestellung@example.de";
    // SHOP.XXL is written next to the program, and the window reads it when it opens.
    writeBytes(ctx->folders.ProgramDir + "SHOP.XXL", "Name=Test\r\nShop_Type=5\r\n");
    auto window = openSettings();
    QWidget& w = *window;
    EXPECT_EQ(w.windowTitle(), "SQL-Server einstellungen");
    EXPECT_EQ(child<QComboBox>(w, "CB_SQL_Server")->currentText(), "MySQL");
    EXPECT_EQ(child<QComboBox>(w, "CB_SQL_Server")->count(), 2);
    EXPECT_EQ(child<QLineEdit>(w, "ED_Http")->text(), "http://shop.example/laden");
    EXPECT_EQ(child<QLineEdit>(w, "ED_Http")->toolTip(), "wo befindet sich der Shop im Netz");
    EXPECT_EQ(child<QLineEdit>(w, "ED_Host")->text(), s.SQL_Host);
    EXPECT_EQ(child<QLineEdit>(w, "ED_User")->text(), s.SQL_User);
    EXPECT_EQ(child<QLineEdit>(w, "ED_Pass")->text(), s.SQL_Pass);
    EXPECT_EQ(child<QLineEdit>(w, "ED_Pass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QComboBox>(w, "CB_Databases")->currentText(), s.SQL_Data);
    QCheckBox* globals = child<QCheckBox>(w, "CB_Globals");
    EXPECT_TRUE(globals->isChecked());
    EXPECT_EQ(globals->text(), "\"Globals Off\"");
    EXPECT_TRUE(globals->toolTip().startsWith("bei HTML-Verbindung kann es sein"));
    // "SHOP.XXL" fixes the shop type.
    QComboBox* shopType = child<QComboBox>(w, "CB_ShopType");
    EXPECT_EQ(shopType->currentText(), "Gambio");
    EXPECT_FALSE(shopType->isEnabled());
    // The window is shown, so isVisible() being false means the control is hidden itself.
    EXPECT_FALSE(shopType->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, "ED_ORDERMAIL")->text(), "bestellung@example.de");
    EXPECT_FALSE(child<QLineEdit>(w, "ED_ORDERMAIL")->isVisible());
    EXPECT_EQ(child<QGroupBox>(w, "GroupBox2")->title(), "Online");
    EXPECT_EQ(child<QPushButton>(w, "Button1")->text(), "Datenbank anlegen");
    EXPECT_EQ(child<QPushButton>(w, "Button2")->text(), "Einstellungen in den Shop speichern");
    EXPECT_FALSE(child<QPlainTextEdit>(w, "Memo1")->isVisible());
    // Hiding the online part hides both the Online group and the BitBtn3 button.
    window->setOnlineVisible(false);
    EXPECT_FALSE(child<QGroupBox>(w, "GroupBox2")->isVisible());
    EXPECT_FALSE(child<QPushButton>(w, "BitBtn3")->isVisible());
}

TEST_F(ShopWindowsTest, OkStoresAndWritesTheShopConfigurationCancelDoesNot) {
    ctx->settings.SQL_Server = "MySQL";
    auto window = openSettings();
    QWidget& w = *window;
    child<QLineEdit>(w, "ED_Host")->setText("anderer-host");
    // BitBtn2 cancels: the typed host is dropped, the stored host stays the fixture's own, and the
    // dialog result is Rejected.
    child<QPushButton>(w, "BitBtn2")->click();
    EXPECT_EQ(ctx->settings.SQL_Host, servers().dbHostPort());
    EXPECT_EQ(window->result(), QDialog::Rejected);

    // FirstView is set before showing again and is expected to be cleared by OK.
    gateway->FirstView = true;
    window->show();
    // Showing again reloads the controls from the settings, so the discarded "anderer-host" is
    // gone.
    EXPECT_EQ(child<QLineEdit>(w, "ED_Host")->text(), servers().dbHostPort());
    // The quote, dollar sign, backslash and non-ASCII letter all need escaping inside a PHP string
    // in config.php.
    const QString password = QString::fromUtf8("ge\"heim$pass\\wört");
    child<QLineEdit>(w, "ED_Pass")->setText(password);
    child<QComboBox>(w, "CB_SQL_Server")->setCurrentText("HTML-Verbindung");
    child<QCheckBox>(w, "CB_Globals")->setChecked(false);
    child<QLineEdit>(w, "ED_Http")->setText("http://shop.example/");
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(gateway->FirstView);
    EXPECT_EQ(ctx->settings.SQL_Pass, password);
    EXPECT_EQ(ctx->settings.SQL_Server, "HTML-Verbindung");
    // OK stores the address with its trailing slash removed.
    EXPECT_EQ(ctx->settings.SQL_HTTP, "http://shop.example");
    EXPECT_EQ(ctx->settings.SQL_Global, "");
    EXPECT_EQ(prompt.messages, QStringList({"Die Einstellungen wurden in der Shopkonfiguration "
                                            "gespeichert!\rDiese muß nochmals per "
                                            "FTP-Übertragen werden!"}));
    // PHP reads the password exactly as typed.
    EXPECT_EQ(phpValue(configPath(), "dbpass"), password);
    EXPECT_EQ(phpValue(configPath(), "dbhost"), servers().dbHostPort());
    EXPECT_EQ(phpValue(configPath(), "dbname"), ctx->settings.SQL_Data);
}

TEST_F(ShopWindowsTest, ShowListsTheDatabasesAndCreateMakesTheShop) {
    // The same steps run once for each connection kind; SCOPED_TRACE labels any failure with the
    // kind.
    for (const char* kind : {"MySQL", "HTML-Verbindung"}) {
        SCOPED_TRACE(kind);
        ctx->settings.SQL_Server = kind;
        ctx->settings.SQL_Data = freshDatabase("window");
        auto window = openSettings();
        QWidget& w = *window;
        QComboBox* databases = child<QComboBox>(w, "CB_Databases");
        // BitBtn3 fills the database list; both the shop's database and the fresh one must appear,
        // and the stored one stays selected.
        child<QPushButton>(w, "BitBtn3")->click();
        EXPECT_GE(databases->findText(servers().shopDatabase), 0);
        EXPECT_GE(databases->findText(ctx->settings.SQL_Data), 0);
        EXPECT_EQ(databases->currentText(), ctx->settings.SQL_Data);

        prompt.messages.clear();
        // webStatusVisible is on only around the create click.
        gateway->webStatusVisible = true;
        child<QPushButton>(w, "Button1")->click();
        gateway->webStatusVisible = false;
        EXPECT_EQ(prompt.messages,
                  QStringList({"Datenbanktabellen wurden angelegt!\r31 Tabellen"}));
        QPlainTextEdit* memo = child<QPlainTextEdit>(w, "Memo1");
        EXPECT_TRUE(memo->isVisible());
        // The memo is expected to hold one line per table, matching the count in the message.
        EXPECT_EQ(memo->toPlainText().split('\n').size(), 31);
    }
}

TEST_F(ShopWindowsTest, ConfigWindowEditsTheGrid) {
    QPointer<TFM_Config> window = new TFM_Config(*ctx);
    window->show();
    EXPECT_EQ(window->windowTitle(), "Shopkonfiguration");
    QTableWidget* grid = child<QTableWidget>(*window, "StringGrid1");
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Schlüssel");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Wert");
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Bemerkung");
    EXPECT_EQ(grid->columnWidth(1), 231);
    ASSERT_EQ(grid->rowCount(), 12);
    // Rows follow the lines of config.php: row 0 holds "<?php", and row 5 holds the key, value and
    // remark of $shopname.
    EXPECT_EQ(grid->item(0, 0)->text(), "<?php");
    EXPECT_EQ(grid->item(5, 0)->text(), "$shopname");
    EXPECT_EQ(grid->item(5, 1)->text(), QString::fromUtf8("Teehaus Müller Onlineshop"));
    EXPECT_EQ(grid->item(5, 2)->text(), "Name des Shops in Seitentitel und Mails");
    EXPECT_EQ(child<QPushButton>(*window, "BitBtn3")->toolTip(),
              "Daten nochmals auslesen\n\n(Rückgängig)");

    // Re-reading undoes an edit; abort writes nothing.
    const QByteArray before = readBytes(configPath());
    grid->item(5, 1)->setText("weg");
    // BitBtn3 reads the file again and so undoes the edit in the grid.
    child<QPushButton>(*window, "BitBtn3")->click();
    EXPECT_EQ(grid->item(5, 1)->text(), QString::fromUtf8("Teehaus Müller Onlineshop"));
    grid->item(5, 1)->setText("weg");
    child<QPushButton>(*window, "BitBtn2")->click();
    // The window removes itself with a deferred delete; sending the posted DeferredDelete events
    // runs it, so the QPointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(readBytes(configPath()), before);

    // OK writes and closes; only the edited line changes.
    window = new TFM_Config(*ctx);
    window->show();
    grid = child<QTableWidget>(*window, "StringGrid1");
    grid->item(5, 1)->setText("Teeladen \"Süd\" $1");
    // The mark is set to 1 so the test can see OK reset it to 0.
    ctx->settings.AssistantMarks[1][2] = 1;
    child<QPushButton>(*window, "BitBtn1")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ctx->settings.AssistantMarks[1][2], 0);
    EXPECT_EQ(phpValue(configPath(), "shopname"), QString::fromUtf8("Teeladen \"Süd\" $1"));
    QByteArray expected = before;
    // The literal is split after the \xBC escape so that the following 'd' is not read as another
    // hex digit. In the file, the quotes become \" and the dollar sign becomes \$.
    expected.replace("$shopname = \"Teehaus M\xC3\xBCller Onlineshop\";",
                     "$shopname = \"Teeladen \\\"S\xC3\xBC"
                     "d\\\" \\$1\";");
    EXPECT_EQ(readBytes(configPath()), expected);
}

TEST_F(ShopWindowsTest, ConfigWindowMergesAPendingTemplateWhenShown) {
    writeBytes(ctx->folders.ShopDir + "config/config.up",
               "<?php\n$dbhost = \"vorlage\";\n$neu = \"ja\";\n?>\n");
    QPointer<TFM_Config> window = new TFM_Config(*ctx);
    QStringList captions;
    // The hook is set before show() because the pending template is merged while the window is
    // being shown.
    window->editor().onCaption = [&](const QString& c) { captions.append(c); };
    window->show();
    EXPECT_EQ(captions, QStringList({"Bitte warten es wird das Update ausgeführt ..."}));
    EXPECT_EQ(window->windowTitle(), "Shopkonfiguration");
    EXPECT_FALSE(QFile::exists(ctx->folders.ShopDir + "config/config.up"));
    // The result has the template's lines. The existing key $dbhost keeps its value from the old
    // config.php, and the new key $neu comes from the template.
    EXPECT_EQ(readBytes(configPath()), "<?php\n$dbhost = \"localhost\";\n$neu = \"ja\";\n?>\n");
    QTableWidget* grid = child<QTableWidget>(*window, "StringGrid1");
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(1, 1)->text(), "localhost");
    window->close();
}
