/*
 * Presents a main table and up to nine linked tables as one data set. Open and SetActive lead to
 * Open2. The first run of Open2 reads the main table's fields, creates one TQVTTable per named
 * link, and builds each link's join text and select items. It then assembles View and opens either
 * through a server view or through the join itself. Open2 replaces afterScroll with
 * unterAfterScroll, which calls the caller's kept handler and then moves each linked table to the
 * row matching the main row; GetText uses the same positioning for lookup texts. The flags
 * endlosschuz and endlosschuz2 stop Open2 and unterAfterScroll from re-entering themselves.
 */
#include "wawi/MultiVTable.h"
#include "wawi/SurvivedFailure.h"

#include <QScopeGuard>

namespace {

// Statements longer than this are read through a server view.
constexpr int kLongestJoin = 2000;

} // namespace

TMultiVirTable::TMultiVirTable(TQVTConnection* connection, const QString& name)
    : TQVTTable(connection, name) {}

// Links are numbered 1 to 9 and stored at index i - 1; any other number throws DataSetError.
TMultiVirTable::Link& TMultiVirTable::link(int i) {
    if (i < 1 || i > kLinks)
        throw DataSetError(
            QStringLiteral("%1: Verknüpfung %2 gibt es nicht (1 bis 9)").arg(Name).arg(i));
    return m_links[size_t(i - 1)];
}

// Does nothing while xOpenByRange is set.
void TMultiVirTable::Open() {
    if (!xOpenByRange)
        Open2(true);
}

void TMultiVirTable::Close() {
    Open2(false);
    TQVTTable::Close();
}

void TMultiVirTable::SetActive(bool active) {
    if (!active)
        Close();
    else if (!xOpenByRange)
        Open2(true);
}

// Clears xOpenByRange for the base open and then restores it. A DataSetError gives false instead
// of propagating.
bool TMultiVirTable::openProbe() {
    const bool byRange = std::exchange(xOpenByRange, false);
    bool opened = false;
    try {
        TQVTTable::Open();
        opened = isActive();
    } catch (const DataSetError&) {
        // A failed probe is the answer.
    }
    xOpenByRange = byRange;
    return opened;
}

void TMultiVirTable::Open2(bool active) {
    if (endlosschuz)
        return;
    endlosschuz = true;
    // The guard clears endlosschuz on every exit, including early returns and exceptions.
    const auto release = qScopeGuard([this] { endlosschuz = false; });
    // The caller's handler is kept only once, before the assignment below replaces afterScroll.
    // Without this, a second run would keep the replacement as the caller's handler.
    if (!m_scrollKept) {
        xAfterScroll = afterScroll;
        m_scrollKept = true;
    }
    if (!active) {
        for (Link& l : m_links) {
            if (l.Tabelle)
                l.Tabelle->Close();
        }
        TQVTTable::Close();
        return;
    }
    const ServerType type = GetSERVER_TYPE();
    // The probing runs only until FieldsCreated is set. A successful view probe returns before
    // that, so it is repeated on the next open.
    if (!FieldsCreated) {
        QString top;
        QString limit;
        if (xOpenByRange && type == ServerType::MySql) {
            limit = QStringLiteral(" LIMIT 1");
            SQL_ORDER = QStringLiteral("<<");
        } else if (xOpenByRange) {
            top = QStringLiteral(" TOP 1 ");
        }
        if (xUseView) {
            SQL_SELECT = QStringLiteral("SELECT") + top + QStringLiteral(" * FROM [") + viewName() +
                         u']' + limit;
            if (openProbe()) {
                IsView = true;
                return;
            }
        }
        // The main table's own fields, from one record.
        SQL_SELECT.clear();
        // Reads a single record just to obtain the main table's fields, then restores the caller's
        // limit.
        const int limitBefore = xMaxRecords;
        xMaxRecords = 1;
        openProbe();
        xMaxRecords = limitBefore;
    }
    createLinkedTables();
    for (Link& l : m_links) {
        l.joinText.clear();
        l.selectItems.clear();
        // A link without columns keeps empty join text and select items and is left out below.
        if (l.xFields.isEmpty())
            continue;
        // A link that cannot be built is left out of the statement.
        try {
            buildLink(l);
        } catch (const DataSetError& e) {
            LogSurvivedFailure(*this,
                               QStringLiteral("Verknüpfung mit %1 ausgelassen").arg(l.TableName),
                               e.message());
            l.joinText.clear();
            l.selectItems.clear();
            // Negative column numbers make unterAfterScroll and GetText skip this link.
            l.TFieldNumS = l.TFieldNumT = -1;
        }
    }
    afterScroll = [this](DataSet& dataSet) { unterAfterScroll(dataSet); };
    FieldsCreated = true;

    TQVTTable::Close();
    // Once ViewCreate is set, the View built earlier is reused unchanged.
    if (!ViewCreate) {
        const QString main = SqlTableName(TableName());
        ViewName = u'[' + main + u']';
        QString select = QStringLiteral("SELECT [") + main + QStringLiteral("].*");
        if (!OwnFieldSQL.isEmpty())
            select += QStringLiteral(",\r\n") + OwnFieldSQL;
        QString joins;
        for (const Link& l : m_links) {
            if (l.selectItems.isEmpty())
                continue;
            select += QStringLiteral(",\r\n") + l.selectItems;
            joins += l.joinText;
        }
        SQL_SELECT = select;
        View = select + QStringLiteral(" \r\n FROM [") + main + u']' + joins;
    }
    // Uses the view when the statement is longer than 2000 characters or xUseView is set, unless
    // xUseNoView forbids it.
    if ((View.size() > kLongestJoin || xUseView) && !xUseNoView)
        openThroughView();
    else
        openJoined();
}

void TMultiVirTable::createLinkedTables() {
    for (int i = 0; i < kLinks; ++i) {
        Link& l = m_links[size_t(i)];
        // Tables from an earlier run are released first. An unreadable table is still stored, but
        // buildLink rejects it because it is not active.
        l.Tabelle.reset();
        if (l.TableName.trimmed().isEmpty())
            continue;
        auto table = std::make_unique<TQVTTable>(Connection(), Name + QStringLiteral("_Tabelle") +
                                                                   QString::number(i + 1));
        table->OwnerName = OwnerName;
        table->SetTableName(l.TableName);
        table->xMaxRecords = 1;
        // A linked table that cannot be read leaves its link out.
        try {
            table->Open();
        } catch (const DataSetError& e) {
            LogSurvivedFailure(
                *this, QStringLiteral("verknüpfte Tabelle %1 nicht lesbar").arg(l.TableName),
                e.message());
        }
        l.Tabelle = std::move(table);
    }
}

// With xMasterField "Lieferant=Adresse>>AND [L].[Art]=1", the join is on Lieferant =
// [L].[Adresse], and " AND [L].[Art]=1" is appended. If a column lookup throws DataSetError, Open2
// drops the link.
void TMultiVirTable::buildLink(Link& l) {
    if (!l.Tabelle || !l.Tabelle->isActive())
        throw DataSetError(l.TableName + QStringLiteral(" ist nicht geöffnet"));
    l.Tabelle->SetIndexName(l.Index);
    const qsizetype extra = l.xMasterField.indexOf(QLatin1String(">>"));
    const QString pair = extra < 0 ? l.xMasterField : l.xMasterField.left(extra);
    const QString mainColumn = pair.section(u'=', 0, 0).trimmed();
    const QString linkedColumn = pair.section(u'=', 1).trimmed();
    l.TFieldNumS = fieldByName(mainColumn).index();
    l.TFieldNumT = l.Tabelle->fieldByName(linkedColumn).index();
    // "*" is replaced by the linked table's field names, so later builds use that list.
    if (l.xFields.first() == QLatin1String("*"))
        l.xFields = l.Tabelle->fieldNames();
    const QString linked = SqlTableName(l.TableName);
    const QString alias = u'[' + (l.TFieldNames.isEmpty() ? linked : l.TFieldNames) + u']';
    l.joinText = QStringLiteral(" LEFT OUTER JOIN [") + linked + QStringLiteral("] ") + alias +
                 QStringLiteral(" ON [") + SqlTableName(TableName()) + QStringLiteral("].[") +
                 mainColumn + QStringLiteral("]=") + alias + QStringLiteral(".[") + linkedColumn +
                 u']';
    if (extra >= 0)
        l.joinText += u' ' + l.xMasterField.mid(extra + 2);
    QStringList items;
    for (const QString& column : std::as_const(l.xFields)) {
        QString item = alias + QStringLiteral(".[") + column + u']';
        if (!l.TFieldNames.isEmpty())
            item += QStringLiteral(" AS [") + l.TFieldNames + column + u']';
        items.append(item);
    }
    l.selectItems = items.join(QStringLiteral(", "));
}

// Trailing digits 1 to 9 and underscores are stripped; 0 is kept. For example, owner
// "FM_Lieferanten1" and Name "Tbl_Bezug" give FM_Lieferanten_Tbl_Bezug.
QString TMultiVirTable::viewName() const {
    // "FM_Lieferanten1" and "FM_Lieferanten" share their view.
    QString owner = OwnerName;
    while (!owner.isEmpty() &&
           ((owner.back() >= u'1' && owner.back() <= u'9') || owner.back() == u'_'))
        owner.chop(1);
    return owner + u'_' + Name;
}

// Tries an existing view first; otherwise creates it, on SQL Server in dbo. If creation fails, the
// join statement is opened directly. The final open may still throw.
void TMultiVirTable::openThroughView() {
    const QString view = u'[' + viewName() + u']';
    SQL_SELECT = QStringLiteral("SELECT * FROM ") + view;
    try {
        TQVTTable::Open();
        IsView = true;
        return;
    } catch (const DataSetError&) {
        // No view yet: it is created below.
    }
    const ServerType type = GetSERVER_TYPE();
    QString create = QStringLiteral("CREATE VIEW ") +
                     (type == ServerType::SqlServer ? QStringLiteral("[dbo].") : QString()) + view +
                     QStringLiteral(" AS ") + View;
    // MySQL gets its brackets rewritten and the statement on one line.
    if (type == ServerType::MySql)
        create = RewriteBrackets(create, type).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    if (xdebug)
        xdebug(create);
    QString error;
    if (ExecuteOwn(create, nullptr, &error)) {
        ViewCreate = true;
        IsView = true;
    } else {
        SQL_SELECT = View;
        IsView = false;
    }
    TQVTTable::Open();
}

// The failing statement is passed to xdebug, when set, before the error is rethrown.
void TMultiVirTable::openJoined() {
    SQL_SELECT = View;
    IsView = false;
    try {
        TQVTTable::Open();
    } catch (const DataSetError&) {
        if (xdebug)
            xdebug(View);
        throw;
    }
}

// A failure also skips the remaining links for this move, since the loop ends at the exception.
void TMultiVirTable::unterAfterScroll(DataSet& dataSet) {
    if (endlosschuz2)
        return;
    endlosschuz2 = true;
    // A linked table that cannot follow keeps its row; the next move tries again.
    try {
        if (xAfterScroll)
            xAfterScroll(dataSet);
        for (Link& l : m_links) {
            if (!l.Tabelle || !l.Tabelle->isActive() || l.TFieldNumS < 0 || l.TFieldNumT < 0)
                continue;
            // Restores the link's index in case it was changed between moves.
            if (l.Tabelle->GetIndexName() != l.Index)
                l.Tabelle->SetIndexName(l.Index);
            const QString value = isEmpty() ? QString() : field(l.TFieldNumS).displayText();
            // FindKey runs only when the linked row does not already match. An empty main table
            // searches for an empty value.
            if (l.Tabelle->isEmpty() || l.Tabelle->field(l.TFieldNumT).asString() != value)
                l.Tabelle->FindKey({value});
        }
    } catch (const DataSetError& e) {
        LogSurvivedFailure(*this, QStringLiteral("verknüpfte Tabelle folgt nicht"), e.message());
    }
    endlosschuz2 = false;
}

// Throws for an i outside 1 to 9; returns empty when the link is not set up. If the linked row
// still does not match after FindKey, or no column carries the field's display label, the main
// table's link value is returned instead.
QString TMultiVirTable::GetText(int i, const Field& field) {
    Link& l = link(i);
    if (!l.Tabelle || !l.Tabelle->isActive() || l.TFieldNumS < 0 || l.TFieldNumT < 0)
        return QString();
    QString text = isEmpty() ? QString() : this->field(l.TFieldNumS).displayText();
    TQVTTable& linked = *l.Tabelle;
    if (linked.isEmpty() || linked.field(l.TFieldNumT).asString() != text)
        linked.FindKey({text});
    if (linked.isActive() && !linked.isEmpty() && linked.field(l.TFieldNumT).asString() == text) {
        if (const Field* column = linked.findField(field.displayLabel()))
            text = column->displayText();
    }
    return text;
}
