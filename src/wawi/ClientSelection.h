#pragma once

#include "core/AppContext.h"
#include "wawi/QVTQuery.h"

#include <array>

// The editions of the merchandise-management program: the registry key each keeps its
// installation in, its name in the SQL edition list (indexes 0 to 5) and in the settings
// window's design-time list.
struct Edition {
    const char* registryKey;
    const char* sqlName;
    const char* designName;
};
extern const std::array<Edition, 9> kEditions;

// RegistryBase of an edition index; every index but 0, 1 and 2 uses "...\QVT-Zezovude".
QString EditionKey(int index);
// The six names the settings window lists.
QStringList SqlEditionNames();

// The kind SetClientRange restricts to "no kind" (product groups of the shop).
inline constexpr int kNoKind = -9897;

// Restricts table to one kind of record of one client over the first three fields of the
// index: kind, client, and anything in the third. kind kNoKind selects records without one.
// A range the server rejects is tried once more with integer bounds; that error is raised.
void SetClientRange(TQVTTable& table, const QString& indexName, int kind, int client);

// Which edition of the merchandise-management program is used and which client company is
// active: the main window's ProgrammChange and MandantChange. The connection is the main
// window's QVTConnection1; the client table "Mandant.db" is held here.
class ClientSelection {
public:
    enum class Outcome {
        Ready,
        NoMerchandiseManagement, // the message is shown, the program goes on without clients
        EndProgram,              // the message is shown, then the program ends
    };
    struct Result {
        Outcome outcome = Outcome::Ready;
        QString message;
    };

    ClientSelection(AppContext& ctx, TQVTConnection& connection);

    // "\" + the instance name the program was started with; empty for none.
    QString InstanceName;
    // The station's number under "NETID", read by ProgrammChange.
    QString WorkstationId;
    // Parts of the generated WorkstationId default.
    int OpenForms = 0;
    quintptr WindowHandle = 0;

    TQVTTable Tbl_Mandant;
    // The client list of the settings window: one display name per record of "Mandant.db".
    QStringList ClientNames;
    bool ClientListVisible = false;

    // Selects edition Programm (trying the others when its key names no database), connects
    // and lists the clients. Mode 1 keeps ActiveClient, mode 0 takes the edition's stored one.
    Result ProgrammChange(int mode, int Programm);
    // Activates the client numbered Mandant (the first client when none is) and reads its
    // net-price, currency and euro settings into ctx.client.
    void MandantChange(int Mandant);
    // Position of the active client among the records (the first one when none matches);
    // -1 when "Mandant.db" is not open.
    int ActiveClientPosition();

private:
    // Reads the edition's directory values below RegistryBase; answers the connection string.
    QString readEditionKey();
    QString defaultWorkstationId() const;

    AppContext& m_ctx;
    TQVTConnection& m_connection;
};
