/*
 * Chooses the edition of the merchandise-management program and the active client company.
 * ProgrammChange walks edition registry keys (EditionKey, readEditionKey) until one yields a
 * connection string, then falls back to a "\DEMO" subkey for the data folder. It then opens
 * Tbl_Mandant and fills ClientNames. Only after that can MandantChange search the table and load a
 * client's settings memo into ctx.client. The steps communicate through ctx.RegistryBase,
 * ctx.settings and ctx.client, and the setting reads depend on RegistryBase being set first.
 * SetClientRange restricts other tables to one client.
 */
#include "wawi/ClientSelection.h"

#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

// The last three entries have no SQL name, so SqlEditionNames yields six names. Entries 3 to 8
// share one registry key.
const std::array<Edition, 9> kEditions{{
    {"Software\\QVT-Software\\Tessaro", "QVT-Kasse SQL", "QVT-Kasse NT"},
    {"Software\\QVT-Software\\Breltu", "QVT-Brelto SQL", "QVT-Brelto"},
    {"Software\\QVT-Software\\QVT-Auftrag", "QVT-Auftrag SQL", "QVT-Auftrag"},
    {"Software\\QVT-Software\\QVT-Zezovude", "QVT-Manager SQL", "QVT-Zezovude"},
    {"Software\\QVT-Software\\QVT-Zezovude", "QVT-Systemhaus SQL", "Kelmo POS-Office"},
    {"Software\\QVT-Software\\QVT-Zezovude", "Sonstige QVT-WAWI SQL", "Sorvik Tarvel"},
    {"Software\\QVT-Software\\QVT-Zezovude", nullptr, "Pellmer Auftrag"},
    {"Software\\QVT-Software\\QVT-Zezovude", nullptr, "Quendo Auftrag"},
    {"Software\\QVT-Software\\QVT-Zezovude", nullptr, "Virel Auftrag"},
}};

QString EditionKey(int index) {
    // Any index outside 0 to 2, negatives included, maps to entry 3. For example, index 7 gives
    // the same key as index 3.
    const int edition = index >= 0 && index <= 2 ? index : 3;
    return QString::fromLatin1(kEditions[size_t(edition)].registryKey);
}

QStringList SqlEditionNames() {
    QStringList names;
    for (const Edition& edition : kEditions) {
        // Entries without an SQL name are skipped, so the list's positions match indexes 0 to 5.
        if (edition.sqlName)
            names.append(QString::fromUtf8(edition.sqlName));
    }
    return names;
}

namespace {

// The "name=value" lines of a memo, as "Zusatz2" keeps a client's settings.
IniFile::KeyValues nameValueLines(const QString& text) {
    IniFile::KeyValues lines;
    // Splitting on LF and then chopping a trailing CR reads both CR LF and LF memos.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or with an empty name are dropped. The value keeps everything after
        // the first "=", including further "=".
        if (eq > 0)
            lines.append({line.left(eq), line.mid(eq + 1)});
    }
    return lines;
}

// What the merchant reads when no edition names a data folder. The registry is a file here:
// which one, and what goes in it.
QString noMerchandiseManagementMessage(const AppContext& ctx) {
    const QString file = QDir::toNativeSeparators(ctx.registry.filePath());
    const QString section = ctx.RegistryBase + QStringLiteral("\\Einstellungen\\Verzeichnis");
    return QStringLiteral("Es wurde keine Warenwirtschaft gefunden:\nRegpath: ") +
           ctx.RegistryBase +
           QStringLiteral("\nDie Registry-Datei %1%2 nennt keine Datenbank der Warenwirtschaft.\n"
                          "Tragen Sie dort im Abschnitt [%3] den Datenordner (\"Zezovude\") und "
                          "die Verbindung zur Datenbank der Warenwirtschaft (\"SQLVerbindung\") "
                          "ein, oder nennen Sie mit der Umgebungsvariablen SHOPMOD_REGISTRY die "
                          "Datei, die sie enthält; "
                          "siehe README, \"Connecting the merchandise-management database\".")
               .arg(file,
                    QFileInfo::exists(ctx.registry.filePath()) ? QString()
                                                               : QStringLiteral(" (fehlt)"),
                    section);
}

} // namespace

void SetClientRange(TQVTTable& table, const QString& indexName, int kind, int client) {
    table.SetIndexName(indexName);
    // kNoKind becomes an empty kind text, which selects records without a kind.
    const QString kindText = kind == kNoKind ? QString() : QString::number(kind);
    const QString clientText = QString::number(client);
    try {
        // The text bounds char(0) and char(127) span the third field. When these are rejected, the
        // retry uses numeric bounds -32000 to 32000, with kind as a number (kNoKind included); an
        // error from the retry propagates.
        table.SetRange({kindText, clientText, char(0)}, {kindText, clientText, char(127)});
    } catch (const DataSetError&) {
        table.SetRange({kind, client, -32000}, {kind, client, 32000});
    }
}

ClientSelection::ClientSelection(AppContext& ctx, TQVTConnection& connection)
    : Tbl_Mandant(&connection, QStringLiteral("Tbl_Mandant")), m_ctx(ctx),
      m_connection(connection) {
    Tbl_Mandant.SetTableName(QStringLiteral("Mandant.db"));
}

QString ClientSelection::defaultWorkstationId() const {
    QRandomGenerator* random = QRandomGenerator::global();
    // Built from OpenForms, WindowHandle, a random number from 0 to 999, the current time as
    // locale float text, and three more random numbers from 0 to 999.
    QString id = QString::number(OpenForms) + QString::number(WindowHandle) +
                 QString::number(random->bounded(1000)) +
                 m_ctx.locale.floatText(DateTimeValue(QDateTime::currentDateTime()));
    for (int i = 0; i < 3; ++i)
        id += QString::number(random->bounded(1000));
    return id;
}

QString ClientSelection::readEditionKey() {
    // Sets DataFolder as a side effect; ProgrammChange tests it right after each call.
    m_ctx.client.DataFolder = ReadSettingDefault(m_ctx, "Verzeichnis", "Zezovude", QString());
    return ReadSettingDefault(m_ctx, "Verzeichnis", "SQLVerbindung", QString()).trimmed();
}

ClientSelection::Result ClientSelection::ProgrammChange(int mode, int Programm) {
    AppContext& ctx = m_ctx;
    ctx.settings.ProgramNumber = Programm;
    // The data folder, table and connection are cleared first, so nothing from the previous
    // edition survives a search that finds nothing.
    ctx.client.DataFolder.clear();
    Tbl_Mandant.Close();
    m_connection.Close();
    m_connection.SetConnectionString(QString());

    // The chosen edition first, then editions 0 to 4, until one names its database.
    QString connectionString;
    // Counter -1 tries the requested Programm, and 0 to 4 then overwrite ProgramNumber.
    // ProgramNumber is left at the edition whose key answered, or at 4 when none did.
    for (int counter = -1; counter <= 4 && connectionString.isEmpty(); ++counter) {
        if (counter >= 0)
            ctx.settings.ProgramNumber = counter;
        ctx.RegistryBase = EditionKey(ctx.settings.ProgramNumber);
        // The instance's subkey is kept only when it names a data folder; otherwise RegistryBase
        // returns to the plain edition key.
        if (!InstanceName.isEmpty()) {
            const QString plain = ctx.RegistryBase;
            ctx.RegistryBase += InstanceName;
            connectionString = readEditionKey();
            if (ctx.client.DataFolder.trimmed().isEmpty())
                ctx.RegistryBase = plain;
        }
        // Reads again under whichever base was kept, so the connection string and DataFolder come
        // from the same key.
        connectionString = readEditionKey();
        // Read in every round, so WorkstationId comes from the last edition tried.
        WorkstationId = ReadSettingDefault(ctx, "NETID", "LOCAL", defaultWorkstationId());
    }
    m_connection.SetConnectionString(connectionString);

    // Without a data folder the "\DEMO" subkey is tried, and RegistryBase keeps "\DEMO" only when
    // that subkey names one.
    if (ctx.client.DataFolder.trimmed().isEmpty()) {
        const QString plain = ctx.RegistryBase;
        ctx.RegistryBase += QStringLiteral("\\DEMO");
        ctx.client.DataFolder = ReadSettingDefault(ctx, "Verzeichnis", "Zezovude", QString());
        if (ctx.client.DataFolder.trimmed().isEmpty())
            ctx.RegistryBase = plain;
    }
    ClientNames.clear();
    if (ctx.client.DataFolder.trimmed().isEmpty()) {
        ClientListVisible = false;
        return {Outcome::NoMerchandiseManagement, noMerchandiseManagementMessage(ctx)};
    }

    try {
        Tbl_Mandant.Open();
        for (Tbl_Mandant.first(); !Tbl_Mandant.eof(); Tbl_Mandant.next()) {
            QString name;
            // The display name is the first nonblank of these fields. A record with none still
            // appends an empty name, so positions in ClientNames match record positions.
            for (const char* line : {"Firma1", "Firma2", "Firma3", "Name"}) {
                const Field* f = Tbl_Mandant.findField(QString::fromLatin1(line));
                if (f && !f->asString().trimmed().isEmpty()) {
                    name = f->asString();
                    break;
                }
            }
            ClientNames.append(name);
        }
    } catch (const DataSetError& e) {
        // On a failed open the list is emptied and hidden, and the result asks the program to end.
        ClientNames.clear();
        ClientListVisible = false;
        return {Outcome::EndProgram,
                QStringLiteral("Mandantendatenbank könnte nicht geöffnet werden!\n"
                               "Datenverzeichnis: ") +
                    ctx.client.DataFolder + QStringLiteral("\nTempverzeichnis:  ") +
                    ctx.folders.TempDir + QStringLiteral("\nRegpath: ") + ctx.RegistryBase + u'\n' +
                    e.message()};
    }
    ClientListVisible = true;

    // A client whose settings cannot be read leaves the ones read before.
    try {
        // Mode 1 reuses ActiveClient; otherwise the number stored under "Mandant"/"Aktiv" is used.
        MandantChange(mode == 1 ? ctx.settings.ActiveClient
                                : int(TextToInt(ReadSetting(ctx, "Mandant", "Aktiv"))));
    } catch (const DataSetError& e) {
        // The failure is only logged, and ProgrammChange still answers Ready.
        ctx.log.warning(QStringLiteral("Mandant"),
                        QStringLiteral("Mandant nicht gewechselt: ") + e.message());
    }
    return {};
}

void ClientSelection::MandantChange(int Mandant) {
    TQVTTable& t = Tbl_Mandant;
    t.first();
    // Field 0 holds the client number.
    while (!t.eof() && t.field(0).asInteger() != Mandant)
        t.next();
    // When no record matches, the first record becomes active.
    if (t.eof())
        t.first();
    // An empty table yields client 0, and an empty memo is read.
    m_ctx.settings.ActiveClient = t.isEmpty() ? 0 : int(t.field(0).asInteger());

    const Field* settings = t.findField(QStringLiteral("Zusatz2"));
    const IniFile::KeyValues lines =
        nameValueLines(settings && !t.isEmpty() ? settings->asString() : QString());
    ClientState& client = m_ctx.client;
    for (int level = 1; level <= 9; ++level) {
        // Each price level from 1 to 9 is set to false before its flag is read.
        client.ClientNetPrices[size_t(level)] = false;
        ReadIniFlag(lines, QStringLiteral("E_VK%1_Netto").arg(level),
                    client.ClientNetPrices[size_t(level)]);
    }
    ReadIniText(lines, QStringLiteral("Hauptwaehrung"), client.MainCurrency);
    ReadIniText(lines, QStringLiteral("Euro"), client.EuroCurrency);
    ReadIniFlag(lines, QStringLiteral("Euroumstell"), client.EuroSwitch);
}

int ClientSelection::ActiveClientPosition() {
    if (!Tbl_Mandant.isActive())
        return -1;
    // Compares each row's field 0 with ActiveClient and answers 0 when no row matches.
    for (int row = 0; row < Tbl_Mandant.recordCount(); ++row) {
        if (Tbl_Mandant.valueAt(row, 0).toLongLong() == m_ctx.settings.ActiveClient)
            return row;
    }
    return 0;
}
