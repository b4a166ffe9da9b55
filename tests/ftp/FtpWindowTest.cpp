// The window "Shopeinrichtung via FTP", driven offscreen through its named controls.

#include "core/Settings.h"
#include "ftp/FtpTestSupport.h"
#include "ftp/ui/TFM_FTP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// Gives the window settings that point to the test FTP server, and a shop tree under the program
// folder's "shop".
class FtpWindowTest : public FtpUploadTestBase {
protected:
    void SetUp() override {
        FtpUploadTestBase::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        app.folders.ProgramDir = m_program.path() + u'/';
        app.folders.ShopFolderName = QStringLiteral("shop");
        app.settings.FTP_Host = servers().ftpHost;
        app.settings.FTP_Port = QString::number(servers().ftpPort);
        app.settings.FTP_Username = servers().ftpUser;
        app.settings.FTP_Password = servers().ftpPassword;
        // The silent prompt collects the messages the window would show, in prompt.messages, so
        // the tests never block on a dialog.
        app.setPrompt(&prompt);
    }
    void TearDown() override {
        // The prompt is removed before teardown, so the app holds no pointer to this fixture's
        // prompt once the test ends.
        app.setPrompt(nullptr);
        FtpUploadTestBase::TearDown();
    }
    template <class T> static T* child(QWidget& window, const char* name) {
        // Finds a control by its object name. A missing name fails the test, names the control,
        // and returns nullptr.
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void type(QWidget& window, const char* name, const QString& text) {
        child<QLineEdit>(window, name)->setText(text);
    }
    static void click(QWidget& window, const char* name) {
        child<QPushButton>(window, name)->click();
    }
    QString shopFile(const QString& relative) const {
        // The same path the window uploads from, because SetUp sets ProgramDir to m_program and
        // the shop folder name to "shop".
        return m_program.filePath("shop/" + relative);
    }

    SilentPrompt prompt;
};

TEST_F(FtpWindowTest, OpensWithTheSettingsAndShowsTheProxyGroupOnlyForProxy) {
    app.settings.FTP_Art = 2;
    app.settings.FTP_Proxy_Type = "3";
    // An empty proxy port is shown as 2121.
    app.settings.FTP_Proxy_Port = "";
    app.settings.FTP_Dir = "www/shop";
    TFM_FTP window(app, FtpEntry::Shop);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Shopeinrichtung via FTP");
    EXPECT_EQ(window.size(), QSize(650, 404));
    EXPECT_TRUE(child<QRadioButton>(window, "RB_Proxy")->isChecked());
    EXPECT_TRUE(child<QGroupBox>(window, "GB_Proxy")->isVisible());
    EXPECT_EQ(child<QComboBox>(window, "CB_Proxy_Type")->currentText(), "Proxy Open (cmOpen)");
    EXPECT_EQ(child<QComboBox>(window, "CB_Proxy_Type")->count(), 6);
    EXPECT_EQ(child<QLineEdit>(window, "ED_Proxy_Port")->text(), "2121");
    EXPECT_EQ(child<QLineEdit>(window, "ED_Verzeichnis")->text(), "www/shop");
    EXPECT_EQ(child<QLineEdit>(window, "ED_Passwort")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QCheckBox>(window, "CB_Klein")->isChecked());
    // The warning about the proxy login in clear shows only with TLS.
    EXPECT_FALSE(child<QLabel>(window, "LB_ProxyKlartext")->isVisible());
    // The clear-text warning and its check box appear only once TLS is on; the check box starts
    // unchecked.
    child<QCheckBox>(window, "CB_TLS")->setChecked(true);
    EXPECT_TRUE(child<QLabel>(window, "LB_ProxyKlartext")->isVisible());
    EXPECT_TRUE(child<QCheckBox>(window, "CB_ProxyKlartext")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(window, "CB_ProxyKlartext")->isChecked());
    // Leaving proxy mode hides the whole proxy group.
    child<QRadioButton>(window, "RB_passiv")->setChecked(true);
    EXPECT_FALSE(child<QGroupBox>(window, "GB_Proxy")->isVisible());
}

TEST_F(FtpWindowTest, EntryPointsSetCaptionAndFolder) {
    app.settings.FTP_Dir = "www/shop/";
    TFM_FTP pictures(app, FtpEntry::Pictures);
    EXPECT_EQ(pictures.windowTitle(), "Bilder im Shop ergänzen");
    // Each entry point adds its subfolder to FTP_Dir, and the trailing slash of "www/shop/" does
    // not end up doubled.
    EXPECT_EQ(child<QLineEdit>(pictures, "ED_Verzeichnis")->text(), "www/shop/abilder");
    TFM_FTP config(app, FtpEntry::Config);
    EXPECT_EQ(config.windowTitle(), "Einstellungen übertragen");
    EXPECT_EQ(child<QLineEdit>(config, "ED_Verzeichnis")->text(), "www/shop/config");
}

TEST_F(FtpWindowTest, ClosingStoresTheSettingsWithTheFolderCut) {
    {
        TFM_FTP window(app, FtpEntry::Pictures);
        window.show();
        type(window, "ED_Host", "  ftp.example.test ");
        type(window, "ED_Verzeichnis", "shop/abilder");
        child<QRadioButton>(window, "RB_Normal")->setChecked(true);
        child<QCheckBox>(window, "CB_TLS")->setChecked(true);
        type(window, "ED_Fingerprint", "AB:CD");
        child<QCheckBox>(window, "CB_Geaendert")->setChecked(true);
        child<QCheckBox>(window, "CB_ProxyKlartext")->setChecked(true);
        window.close();
    }
    // The host is stored trimmed of spaces.
    EXPECT_EQ(app.settings.FTP_Host, "ftp.example.test");
    // In the Pictures entry the folder shown includes abilder; on closing, that part is cut off,
    // so the stored FTP_Dir is the shop folder itself.
    EXPECT_EQ(app.settings.FTP_Dir, "shop");
    EXPECT_EQ(app.settings.FTP_Art, 0);
    // TLS, fingerprint, changed-only and the proxy clear-text choice are stored apart from the
    // main settings and read back through LoadFtpExtraSettings.
    const FtpExtraSettings extra = LoadFtpExtraSettings(app);
    EXPECT_TRUE(extra.tls);
    EXPECT_EQ(extra.fingerprint, "AB:CD");
    EXPECT_TRUE(extra.changedOnly);
    EXPECT_TRUE(extra.proxyLoginInClear);
}

TEST_F(FtpWindowTest, OkOfTheAssistantNeedsCompleteAccessData) {
    TFM_FTP window(app, FtpEntry::Shop);
    QStringList steps;
    window.onAssistantStep = [&](const QString& step) { steps.append(step); };
    // Access mode shows OK in place of Weiter and changes the caption.
    window.setAccessMode();
    window.show();
    EXPECT_EQ(window.windowTitle(), "FTP-Zugang einrichten");
    EXPECT_TRUE(child<QPushButton>(window, "BB_OK")->isVisible());
    EXPECT_FALSE(child<QPushButton>(window, "BB_Weiter")->isVisible());
    // A password made only of spaces counts as missing. OK then only shows the message, and the
    // window stays open.
    type(window, "ED_Passwort", "  ");
    click(window, "BB_OK");
    EXPECT_EQ(prompt.messages, QStringList{"Die FTP-Daten wurden nicht vollständig eingestellt"});
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(steps.isEmpty());
    type(window, "ED_Passwort", "geheim");
    click(window, "BB_OK");
    // With complete data, OK reports the assistant step "ftp" and hides the window.
    EXPECT_EQ(steps, QStringList{"ftp"});
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FtpWindowTest, UploadShowsLogAndProgressAndMarksTheAssistantSteps) {
    const QString target = freshFtpFolder("window");
    app.settings.FTP_Dir = target;
    writeFile(shopFile("Index.PHP"), QByteArray(5000, 'i'));
    writeFile(shopFile("config/config.php"), "<?php ?>");
    TFM_FTP window(app, FtpEntry::Shop);
    QStringList steps;
    window.onAssistantStep = [&](const QString& step) { steps.append(step); };
    // As an assistant, the window reports each finished step through onAssistantStep.
    window.setAssistant(true);
    window.show();
    click(window, "BB_Weiter");
    EXPECT_EQ(child<QStackedWidget>(window, "PageControl1")->currentIndex(), 1);
    // click() returns only after the upload has ended, so the result can be read at once.
    click(window, "BB_Start");
    EXPECT_TRUE(window.lastResult().complete);
    EXPECT_TRUE(window.upload().uploadComplete());
    const QString log = child<QPlainTextEdit>(window, "ME_Log")->toPlainText();
    EXPECT_TRUE(log.contains("sende Index.PHP")) << log.toStdString();
    EXPECT_TRUE(log.contains("chmod auf config.php erfolgreich gesetzt"));
    // 8 is the byte count of "<?php ?>", the size the bar holds for config.php.
    EXPECT_EQ(child<QProgressBar>(window, "ProgressBar1")->maximum(), 8);
    EXPECT_TRUE(child<QPushButton>(window, "BB_Fertig")->isVisible());
    EXPECT_FALSE(child<QPushButton>(window, "BB_wBreak")->isVisible());
    // Both the shop upload and the config step are reported, in that order.
    EXPECT_EQ(steps, (QStringList{"ftpshop", "shopcfg"}));
    EXPECT_EQ(readFile(remote(target + "/index.php")), QByteArray(5000, 'i'));

    // Going back resets the completion flag and returns to the first page.
    click(window, "BB_Zurueck");
    EXPECT_FALSE(window.upload().uploadComplete());
    EXPECT_EQ(child<QStackedWidget>(window, "PageControl1")->currentIndex(), 0);
}

TEST_F(FtpWindowTest, AbortButtonStopsTheUploadAtTheNextFile) {
    const QString target = freshFtpFolder("windowstop");
    app.settings.FTP_Dir = target;
    for (int i = 0; i < 5; ++i)
        writeFile(shopFile(QStringLiteral("b%1.gif").arg(i)), "x");
    TFM_FTP window(app, FtpEntry::Shop);
    window.show();
    click(window, "BB_Weiter");
    // Clicked while the upload runs: the window's events run between files.
    QPushButton* abort = child<QPushButton>(window, "BB_wBreak");
    // The click is only queued; it runs when the upload lets the window's events run between
    // files, so the abort arrives during the run.
    QMetaObject::invokeMethod(abort, &QPushButton::click, Qt::QueuedConnection);
    click(window, "BB_Start");
    EXPECT_TRUE(window.lastResult().stopped);
    EXPECT_FALSE(window.upload().uploadComplete());
    EXPECT_LT(window.lastResult().filesSent, 5);
}

TEST_F(FtpWindowTest, UnattendedRunUploadsThePicturesAndCloses) {
    const QString target = freshFtpFolder("windowauto");
    app.settings.FTP_Dir = target;
    writeFile(shopFile("abilder/Bild.JPG"), "jpg");
    writeFile(shopFile("index.php"), "not sent");
    TFM_FTP window(app, FtpEntry::Pictures);
    // runUnattended never shows the window and sends only the picture folder, so index.php stays
    // local.
    const FtpUploadResult result = window.runUnattended();
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readFile(remote(target + "/abilder/bild.jpg")), "jpg");
    EXPECT_FALSE(QFile::exists(remote(target + "/index.php")));

    // A host made only of spaces counts as unset, so the unattended run does nothing and reports
    // that it did not complete.
    app.settings.FTP_Host = "  ";
    TFM_FTP idle(app, FtpEntry::Pictures);
    EXPECT_FALSE(idle.runUnattended().complete);
    EXPECT_FALSE(idle.isVisible());
}

} // namespace
