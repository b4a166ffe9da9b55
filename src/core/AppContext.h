#pragma once

#include "core/LocaleSettings.h"
#include "core/LogSink.h"
#include "core/Registry.h"
#include "core/SecretMask.h"
#include "core/UserPrompt.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Files in the order they were first noted, each once; asking whether one is there does not
// scan the list (a catalogue may name a hundred thousand pictures).
class FileList {
public:
    FileList() = default;
    FileList& operator=(const QStringList& files) {
        clear();
        for (const QString& file : files)
            append(file);
        return *this;
    }
    // Notes file unless it is there already.
    void append(const QString& file) {
        if (!m_known.contains(file)) {
            m_known.insert(file);
            m_files.append(file);
        }
    }
    bool contains(const QString& file) const { return m_known.contains(file); }
    void clear() {
        m_files.clear();
        m_known.clear();
    }
    bool isEmpty() const { return m_files.isEmpty(); }
    qsizetype size() const { return m_files.size(); }
    operator const QStringList&() const { return m_files; }
    bool operator==(const QStringList& other) const { return m_files == other; }

private:
    QStringList m_files;
    QSet<QString> m_known;
};

// Folder and format values computed at start and read everywhere. Folders end with "/".
struct Folders {
    QString ProgramDir;
    QString WindowsDir; // no Windows folder here: stays empty
    QString SystemDir;  // likewise
    QString TempDir;
    QString ShopFolderName;
    QString ShopDir;
    QString PictureDir;
    QString PictureWebDir;
    QString NumberFormat;
    int PageSize = 0;
    QString LimitKeyword;
    QString FirstPageLimit;
};

// The values of "ShopMod.ini", section "Allgemeine_Einstellung", with their defaults before
// the file is read.
struct ShopSettings {
    int Komma1 = 2;
    int ProgramNumber = 3; // key "QVT_Programm"
    int ActiveClient = 0;  // key "Aktiv_Mandant"
    QString SQL_Server;
    QString SQL_HTTP;
    QString SQL_Host;
    QString SQL_User;
    QString SQL_Pass;
    QString SQL_Data;
    QString SQL_Global;
    int FTP_Art = 1;
    QString FTP_Host;
    QString FTP_Username;
    QString FTP_Password;
    QString FTP_Port = QStringLiteral("21");
    QString FTP_Dir;
    QString FTP_Proxy_Host;
    QString FTP_Proxy_UserName;
    QString FTP_Proxy_Password;
    QString FTP_Proxy_Port;
    QString FTP_Proxy_Type;
    QString OrderMail;
    int ShopType = 0; // key "Shop_Type"
    // Top panels of the main side bar and of the setup assistant's side bar.
    int InspectorBar1 = 3;
    int IB_Ass = 0;
    int Assi_Frage = 0;
    int Assi_Zeige = 1;
    // Image index (1 done, 0 not done) of every item of every panel of the assistant's side
    // bar: panel "Einrichtung" has five steps, panel "Datenübertragung" three.
    QList<QList<int>> AssistantMarks = {{0, 0, 0, 0, 0}, {0, 0, 0}};
    // The largest answer page the shop may send, in megabytes. Read from the optional key
    // "SQL_MaxAnswerMB" for shops with larger tables; never written by the program.
    int SQL_MaxAnswerMB = 256;
    // Speed of the transfer, read from optional keys and never written by the program:
    // requests in flight together on the gateway path ("SQL_Parallel", 1 = one after the
    // other), statements per transaction on the direct path ("SQL_Gruppe", 1 = each on its
    // own), and whether the shop's keys of a table are read once per run instead of looked up
    // per row ("SQL_Vorablesen", 0 = per row).
    int SQL_Parallel = 4;
    int SQL_Gruppe = 200;
    bool SQL_Vorablesen = true;
    // Waiting for the shop, read from optional keys and never written by the program: the
    // seconds a request or a MySQL read or write may wait for the shop ("SQL_Wartezeit"; in
    // the window only direct connections are bounded by it, the user ends the gateway's
    // waits), and the minutes an unattended run may take in all ("Auto_MaxMinuten", 0 = no
    // limit; fractions such as "0.5" allowed).
    int SQL_Wartezeit = 300;
    double Auto_MaxMinuten = 240;
};

// The active client company of the merchandise-management data and what its row says.
struct ClientState {
    // For price levels 1 to 9 (index 0 unused): the client's prices of that level are net.
    std::array<bool, 10> ClientNetPrices{};
    QString MainCurrency;
    QString EuroCurrency;
    bool EuroSwitch = false;
    QString DataFolder;
    bool WarehouseSelection = false;
    int WarehouseNumber = -1;
};

// The shared error list shown below the main window: one line per statement the shop
// rejected. Views follow it through onAppend and onClear.
class ErrorList {
public:
    void append(const QString& line) {
        const QString shown = mask.apply(line);
        m_lines.append(shown);
        if (onAppend)
            onAppend(shown);
    }
    void clear() {
        m_lines.clear();
        if (onClear)
            onClear();
    }
    const QStringList& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    std::function<void(const QString&)> onAppend;
    std::function<void()> onClear;
    // Values no line may show in clear (see SecretScope).
    SecretMask mask;

private:
    QStringList m_lines;
};

// Lets pending window messages run during long operations; the GUI binds it to Qt's event
// processing, tests and the unattended run to what they need.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void processMessages() = 0;
};

// The process-wide state of one program run, passed by reference to every subsystem.
class AppContext {
public:
    explicit AppContext(QString registryPath = Registry::defaultPath())
        : registry(std::move(registryPath)) {}

    void processMessages() {
        checkRunDeadline();
        if (pump)
            pump->processMessages();
    }

    // Ends the run under way: StopRequested is set, and the reason (the first one given) is
    // logged as an error, which an unattended run copies to standard error. The run then ends
    // with status 2.
    void abortRun(const QString& source, const QString& reason) {
        if (RunAbortReason.isEmpty()) {
            RunAbortReason = reason;
            log.error(source, reason);
        }
        StopRequested = true;
    }
    // An unattended run must end within this time from now (0 or less: no limit).
    void armRunDeadline(qint64 milliseconds) {
        RunDeadlineMs = milliseconds;
        RunDeadline = milliseconds > 0 ? QDeadlineTimer(milliseconds)
                                       : QDeadlineTimer(QDeadlineTimer::Forever);
    }
    void disarmRunDeadline() { RunDeadline = QDeadlineTimer(QDeadlineTimer::Forever); }
    // Called by every wait: a run past its deadline is ended.
    void checkRunDeadline() {
        if (!RunDeadline.isForever() && RunDeadline.hasExpired())
            abortRun(QStringLiteral("Automatik"),
                     QStringLiteral("Der Lauf hat seine Höchstdauer von %1 Minuten überschritten "
                                    "(Schlüssel \"Auto_MaxMinuten\" in ShopMod.ini) und wird "
                                    "beendet")
                         .arg(double(RunDeadlineMs) / 60000.0, 0, 'g', 3));
    }

    Folders folders;
    ShopSettings settings;
    LocaleSettings locale = LocaleSettings::fromSystem();
    Registry registry;
    QString RegistryBase = QStringLiteral("Software\\QVT-Software\\Dozavezadid");

    bool StopRequested = false;
    ErrorList errorList;
    FileList PictureList;
    ClientState client;

    // Unattended ("-AUTO") runs end a wait for the shop after settings.SQL_Wartezeit instead
    // of waiting for the user.
    bool Unattended = false;
    // Why the run under way cannot go on (the shop stopped answering, the deadline passed);
    // empty while it can. Set by abortRun, cleared when a transfer run starts.
    QString RunAbortReason;
    QDeadlineTimer RunDeadline{QDeadlineTimer::Forever};
    qint64 RunDeadlineMs = 0;

    MessagePump* pump = nullptr;

    // Failures the logic survives, and notes worth keeping: see LogSink.
    LogSink log;

    // Messages and questions for the user; unattended runs and tests keep the silent one.
    UserPrompt& prompt() { return m_prompt ? *m_prompt : m_silentPrompt; }
    void setPrompt(UserPrompt* prompt) { m_prompt = prompt; }

private:
    UserPrompt* m_prompt = nullptr;
    SilentPrompt m_silentPrompt;
};

// Hides values (a customer's password in the statements about to be sent) from the error
// list, the log and the SQL error file for the lifetime of the scope.
class SecretScope {
public:
    SecretScope(AppContext& app, QStringList values) : m_app(app), m_values(std::move(values)) {
        for (const QString& value : std::as_const(m_values)) {
            m_app.errorList.mask.hide(value);
            m_app.log.mask.hide(value);
        }
    }
    ~SecretScope() {
        for (const QString& value : std::as_const(m_values)) {
            m_app.errorList.mask.reveal(value);
            m_app.log.mask.reveal(value);
        }
    }
    SecretScope(const SecretScope&) = delete;
    SecretScope& operator=(const SecretScope&) = delete;

private:
    AppContext& m_app;
    QStringList m_values;
};
