/*
 * Drives the FTP dialog: the constructor fills page 1 from the stored settings and the entry's
 * target, form() reads the controls back, and BB_StartClick turns the form into FtpUploadOptions
 * and runs FtpUpload on the calling thread. The dialog is also the upload's observer, so log
 * lines, the file label and the progress bar arrive here while the upload runs. During a run a
 * close request only stops the upload; the close itself happens once run() has returned. Closing
 * stores the settings whenever no upload is running.
 */
#include "ftp/ui/TFM_FTP.h"

#include "app/ui/WindowState.h"

#include "core/AppContext.h"

#include "ui_TFM_FTP.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>

namespace {

// Lets the window's own events run during an upload when the program gave no pump.
class QtPump : public MessagePump {
public:
    // Runs the dialog's own queued events, so STOP and close can be clicked while an upload is in
    // progress.
    void processMessages() override { QApplication::processEvents(); }
};

} // namespace

TFM_FTP::TFM_FTP(AppContext& ctx, FtpEntry entry, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFM_FTP>()), m_ctx(ctx), m_entry(entry),
      m_upload(ctx) {
    ui->setupUi(this);
    ui->CB_Proxy_Type->addItems(FtpProxyTypeNames());
    m_upload.setObserver(this);
    // Starts with no completion recorded, so a complete state from earlier is not taken as this
    // dialog's result.
    m_upload.clearComplete();

    m_extra = LoadFtpExtraSettings(ctx);
    FtpForm form = FtpFormFromSettings(ctx.settings, m_extra);
    // The target decides the caption, the local folder and the server folder. Its server folder
    // replaces the stored folder in the form.
    const FtpEntryTarget target = FtpEntryTargetFor(entry, ctx.folders.ShopFolderName, form.folder);
    setWindowTitle(target.windowCaption);
    m_localFolder = target.localFolder;
    form.folder = target.serverFolder;
    fillForm(form);
    ui->PageControl1->setCurrentIndex(0);

    // Each mode button and the TLS box redraws the proxy group and the clear-text option when it
    // toggles.
    connect(ui->RB_Normal, &QRadioButton::toggled, this, &TFM_FTP::showProxyGroup);
    connect(ui->RB_passiv, &QRadioButton::toggled, this, &TFM_FTP::showProxyGroup);
    connect(ui->RB_Proxy, &QRadioButton::toggled, this, &TFM_FTP::showProxyGroup);
    connect(ui->CB_TLS, &QCheckBox::toggled, this, &TFM_FTP::showProxyGroup);
    connect(ui->BB_Weiter, &QPushButton::clicked, this, &TFM_FTP::BB_WeiterClick);
    connect(ui->BB_Zurueck, &QPushButton::clicked, this, &TFM_FTP::BB_ZurueckClick);
    connect(ui->BB_Start, &QPushButton::clicked, this, &TFM_FTP::BB_StartClick);
    connect(ui->BB_wBreak, &QPushButton::clicked, this, &TFM_FTP::BB_wBreakClick);
    connect(ui->BB_OK, &QPushButton::clicked, this, &TFM_FTP::BB_OKClick);
    connect(ui->BB_Abbruch, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->BB_Fertig, &QPushButton::clicked, this, &QDialog::close);
    KeepWindowGeometry(ctx, this);
}

TFM_FTP::~TFM_FTP() = default;

void TFM_FTP::fillForm(const FtpForm& form) {
    ui->RB_Normal->setChecked(form.mode == FtpConnectionMode::Direct);
    ui->RB_passiv->setChecked(form.mode == FtpConnectionMode::Passive);
    ui->RB_Proxy->setChecked(form.mode == FtpConnectionMode::Proxy);
    ui->ED_Host->setText(form.host);
    ui->ED_Name->setText(form.user);
    ui->ED_Passwort->setText(form.password);
    ui->ED_Port->setText(form.port);
    ui->ED_Proxy_Host->setText(form.proxyHost);
    ui->ED_Proxy_Name->setText(form.proxyUser);
    ui->ED_Proxy_Passwort->setText(form.proxyPassword);
    ui->ED_Proxy_Port->setText(form.proxyPort);
    ui->CB_Proxy_Type->setCurrentIndex(form.proxyType);
    ui->ED_Verzeichnis->setText(form.folder);
    ui->CB_TLS->setChecked(form.extra.tls);
    ui->ED_Fingerprint->setText(form.extra.fingerprint);
    ui->CB_Geaendert->setChecked(form.extra.changedOnly);
    ui->CB_ProxyKlartext->setChecked(form.extra.proxyLoginInClear);
    showProxyGroup();
}

FtpForm TFM_FTP::form() const {
    FtpForm f;
    f.mode = ui->RB_Proxy->isChecked()    ? FtpConnectionMode::Proxy
             : ui->RB_passiv->isChecked() ? FtpConnectionMode::Passive
                                          : FtpConnectionMode::Direct;
    f.host = ui->ED_Host->text();
    f.user = ui->ED_Name->text();
    f.password = ui->ED_Passwort->text();
    f.port = ui->ED_Port->text();
    f.proxyHost = ui->ED_Proxy_Host->text();
    f.proxyUser = ui->ED_Proxy_Name->text();
    f.proxyPassword = ui->ED_Proxy_Passwort->text();
    f.proxyPort = ui->ED_Proxy_Port->text();
    // An empty combo reports -1, which is clamped to the first proxy type.
    f.proxyType = qMax(0, ui->CB_Proxy_Type->currentIndex());
    f.folder = ui->ED_Verzeichnis->text();
    f.lowerCase = ui->CB_Klein->isChecked();
    // Starts from the loaded extra settings, so stored fields that have no control here (such as
    // configMode) are written back unchanged.
    f.extra = m_extra;
    f.extra.tls = ui->CB_TLS->isChecked();
    f.extra.fingerprint = ui->ED_Fingerprint->text().trimmed();
    f.extra.changedOnly = ui->CB_Geaendert->isChecked();
    f.extra.proxyLoginInClear = ui->CB_ProxyKlartext->isChecked();
    return f;
}

void TFM_FTP::showProxyGroup() {
    ui->GB_Proxy->setVisible(ui->RB_Proxy->isChecked());
    // Only where it matters: TLS protects the server login, never the proxy's.
    const bool tls = ui->CB_TLS->isChecked();
    ui->LB_ProxyKlartext->setVisible(tls);
    ui->CB_ProxyKlartext->setVisible(tls);
}

void TFM_FTP::setAccessMode() {
    setWindowTitle(QStringLiteral("FTP-Zugang einrichten"));
    ui->BB_Weiter->hide();
    ui->BB_OK->show();
}

void TFM_FTP::storeSettings() {
    const FtpForm f = form();
    StoreFtpForm(m_ctx.settings, f);
    m_extra = f.extra;
    QString error;
    if (!SaveFtpExtraSettings(m_ctx, m_extra, &error))
        m_ctx.log.error(QStringLiteral("FTP"), error);
}

bool TFM_FTP::BB_OKClick() {
    // The settings are stored before the check, so incomplete input is kept for the next time.
    storeSettings();
    if (!FtpFormComplete(form())) {
        m_ctx.prompt().showMessage(IncompleteFtpFormMessage());
        return false;
    }
    if (onAssistantStep)
        onAssistantStep(QStringLiteral("ftp"));
    close();
    return true;
}

void TFM_FTP::BB_WeiterClick() {
    ui->BB_Start->show();
    ui->BB_wBreak->hide();
    ui->PageControl1->setCurrentIndex(1);
}

void TFM_FTP::BB_ZurueckClick() {
    m_upload.clearComplete();
    ui->PageControl1->setCurrentIndex(0);
}

void TFM_FTP::BB_wBreakClick() {
    m_upload.abort();
}

void TFM_FTP::BB_StartClick() {
    // The pump lets clicks run during run(), so a second Start would otherwise begin an upload
    // inside the running one.
    if (m_upload.running())
        return;
    const FtpForm f = form();
    FtpUploadOptions options;
    options.access = FtpAccessFromForm(f);
    options.localFolder = QDir(m_ctx.folders.ProgramDir).filePath(m_localFolder);
    options.targetFolder = f.folder;
    options.lowerCase = f.lowerCase;
    options.changedOnly = f.extra.changedOnly;
    options.manifestFolder = m_ctx.folders.ProgramDir;
    options.configMode = f.extra.configMode;
    options.statusToLog = m_statusToLog;

    ui->BB_Start->hide();
    ui->BB_Fertig->hide();
    ui->BB_Zurueck->setEnabled(false);
    ui->BB_wBreak->show();
    ui->ProgressBar1->setValue(0);
    QtPump pump;
    MessagePump* before = m_ctx.pump;
    // A pump the program already set is kept. The local one lives only on this stack frame, so the
    // old pointer must be restored right after run().
    if (!before)
        m_ctx.pump = &pump;
    m_result = m_upload.run(options);
    m_ctx.pump = before;
    // The assistant steps are marked only for a complete upload, never for a stopped or failed
    // one.
    if (m_assistant && m_result.complete && onAssistantStep) {
        onAssistantStep(QStringLiteral("ftpshop"));
        onAssistantStep(QStringLiteral("shopcfg"));
    }
    ui->BB_wBreak->hide();
    ui->BB_Start->show();
    ui->BB_Fertig->show();
    ui->BB_Zurueck->setEnabled(true);
    // Set by closeEvent during the run. This close happens when nothing is running, so it stores
    // the settings and really closes.
    if (m_closeAfterRun)
        close();
}

FtpUploadResult TFM_FTP::runUnattended() {
    show();
    // Resetting first means a blank host returns a result with nothing sent and complete false.
    m_result = FtpUploadResult{};
    if (!ui->ED_Host->text().trimmed().isEmpty()) {
        BB_WeiterClick();
        BB_StartClick();
    }
    close();
    return m_result;
}

void TFM_FTP::closeEvent(QCloseEvent* event) {
    if (m_upload.running()) {
        // The upload stops at the next file; the window closes when it has returned.
        m_ctx.StopRequested = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    storeSettings();
    QDialog::closeEvent(event);
}

void TFM_FTP::logLine(const QString& line) {
    ui->ME_Log->appendPlainText(line);
}

void TFM_FTP::logCleared() {
    ui->ME_Log->clear();
}

void TFM_FTP::fileLabel(const QString& name) {
    ui->LB_Datei->setText(name);
}

void TFM_FTP::workBegin(qint64 total) {
    m_progressShift = 0;
    // Halves the unit until the total fits the bar's int. Example: 5,368,709,120 bytes is too
    // large at shift 0 and at shift 1, and fits at shift 2, so the maximum becomes 1,342,177,280
    // and work() divides by 4.
    while ((total >> m_progressShift) > std::numeric_limits<int>::max())
        ++m_progressShift;
    ui->ProgressBar1->setMaximum(int(total >> m_progressShift));
    ui->ProgressBar1->setValue(0);
}

void TFM_FTP::work(qint64 done) {
    ui->ProgressBar1->setValue(int(done >> m_progressShift));
}
