#pragma once

#include "ftp/FtpSettings.h"
#include "ftp/FtpUpload.h"

#include <QDialog>

#include <functional>
#include <memory>

class AppContext;

namespace Ui {
class TFM_FTP;
}

// "Shopeinrichtung via FTP": page 1 holds the access data, the connection mode with the proxy
// group and the server folder; page 2 the log, the progress and the upload buttons. The
// window collects input and shows what FtpUpload reports. Every close stores the settings.
class TFM_FTP : public QDialog, private FtpUploadObserver {
    Q_OBJECT
public:
    TFM_FTP(AppContext& ctx, FtpEntry entry, QWidget* parent = nullptr);
    ~TFM_FTP() override;

    // The setup assistant's step "ftp": "OK" instead of "&weiter", caption
    // "FTP-Zugang einrichten".
    void setAccessMode();
    // The assistant's step "ftpshop" (Assi): a complete upload marks "ftpshop" and "shopcfg".
    void setAssistant(bool assistant) { m_assistant = assistant; }
    // Marks a step of the setup assistant as done.
    std::function<void(const QString& step)> onAssistantStep;
    // The client's status lines go to the log too (while the web panel is visible).
    void setStatusToLog(bool on) { m_statusToLog = on; }

    // "&weiter", "&zurück", "Datentrasfer starten", the abort button, "OK".
    void BB_WeiterClick();
    void BB_ZurueckClick();
    void BB_StartClick();
    void BB_wBreakClick();
    // False when the access data are incomplete (the message was shown).
    bool BB_OKClick();

    // The unattended picture upload: page 2 and the upload when a host is set, then close.
    FtpUploadResult runUnattended();

    FtpUpload& upload() { return m_upload; }
    const FtpUploadResult& lastResult() const { return m_result; }
    // The form as the controls hold it.
    FtpForm form() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillForm(const FtpForm& form);
    void storeSettings();
    void showProxyGroup();

    // FtpUploadObserver
    void logLine(const QString& line) override;
    void logCleared() override;
    void fileLabel(const QString& name) override;
    void workBegin(qint64 total) override;
    void work(qint64 done) override;

    std::unique_ptr<Ui::TFM_FTP> ui;
    AppContext& m_ctx;
    FtpEntry m_entry;
    QString m_localFolder; // iShop_Dir
    FtpUpload m_upload;
    FtpUploadResult m_result;
    FtpExtraSettings m_extra;
    bool m_assistant = false;
    bool m_statusToLog = false;
    bool m_closeAfterRun = false;
    int m_progressShift = 0; // bytes are shown in units of 2^shift so the bar's int suffices
};
