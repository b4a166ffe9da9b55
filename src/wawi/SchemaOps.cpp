// Schema operations of TQVTTable: the desktop-table habits of creating, emptying, renaming and
// dropping tables and indexes, each turned into statements for the server at hand.

#include "wawi/SchemaOps.h"

#include "wawi/QVTQuery.h"

namespace {

// Type names for one field type on each server. String is handled apart because its name needs the
// size.
struct TypeNames {
    const char* sqlServer;
    const char* mySql;
    const char* access;
};

// Types not listed fall back to text or MEMO. AutoInc carries its key and null clauses inside the
// type name, so on SQL Server and Access such a column is the primary key by itself.
TypeNames typeNames(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
        return {"smallint", "smallint", "SMALLINT"};
    case FieldType::Integer:
        return {"int", "int", "INTEGER"};
    case FieldType::Word:
        return {"smallint", "smallint", "WORD"};
    case FieldType::Boolean:
        return {"bit", "TINYINT", "YESNO"};
    case FieldType::Float:
        return {"float", "double", "FLOAT"};
    case FieldType::Currency:
        return {"money", "double", "CURRENCY"};
    case FieldType::Date:
        return {"datetime", "date", "DATETIME"};
    case FieldType::Time:
        return {"datetime", "time", "DATETIME"};
    case FieldType::DateTime:
        return {"datetime", "datetime", "DATETIME"};
    case FieldType::AutoInc:
        return {"int IDENTITY(1,1) NOT NULL PRIMARY KEY", "INT NOT NULL AUTO_INCREMENT",
                "COUNTER PRIMARY KEY"};
    case FieldType::Blob:
        return {"image", "blob", "LONGBINARY"};
    case FieldType::Memo:
    case FieldType::FormattedMemo:
        return {"text", "longtext", "MEMO"};
    default:
        return {"text", "text", "MEMO"};
    }
}

bool isMemo(const FieldDef& def) {
    return def.type == FieldType::Memo || def.type == FieldType::FormattedMemo;
}

// Escapes the text for the dialect with EscapeSqlText, then wraps it in single quotes.
QString quoted(const QString& text, const SqlDialect& dialect) {
    return u'\'' + EscapeSqlText(text, dialect) + u'\'';
}

} // namespace

// Strings become TEXT(n) on Access and varchar(n) on SQL Server and MySQL, with n the field size.
// Any other server type gets an empty name, for strings and for every other type.
QString SqlTypeName(const FieldDef& field, ServerType serverType) {
    if (field.type == FieldType::String) {
        const QString size = QString::number(field.size);
        if (serverType == ServerType::Access)
            return QStringLiteral("TEXT(") + size + u')';
        if (serverType == ServerType::SqlServer || serverType == ServerType::MySql)
            return QStringLiteral("varchar(") + size + u')';
        return QString();
    }
    const TypeNames names = typeNames(field.type);
    switch (serverType) {
    case ServerType::SqlServer:
        return QString::fromLatin1(names.sqlServer);
    case ServerType::MySql:
        return QString::fromLatin1(names.mySql);
    case ServerType::Access:
        return QString::fromLatin1(names.access);
    default:
        return QString();
    }
}

// Turns a failed statement into a QVTError that carries the driver's message; no rows-affected
// count is requested.
void TQVTTable::executeSchema(const QString& sql) {
    QString error;
    if (!ExecuteOwn(sql, nullptr, &error))
        throw QVTError(error);
}

// Closes the table and drops its cached fields, indexes and definitions; XADOTable_Create then
// sets it up again, so the next use reads the structure anew.
void TQVTTable::resetDefinitions() {
    Close();
    clearFields();
    FIndexDefs.clear();
    m_ownIndexDefs = false;
    m_definitions.reset();
    XADOTable_Create();
}

// The table name has '-' replaced by '_' and gets the [dbo]. owner on SQL Server. Columns are
// written in brackets, and RewriteBrackets adapts them to the server at the end.
void TQVTTable::CreateTable() {
    SetLastOperation(QStringLiteral("Create Table ") + xTableName);
    Close();
    const ServerType type = GetSERVER_TYPE();
    const bool mySql = type == ServerType::MySql;
    const QString table = SqlTableName(xTableName).replace(u'-', u'_');
    const FieldDefs defs = fieldDefs();
    QString sql = QStringLiteral("CREATE TABLE ") +
                  (type == ServerType::SqlServer ? QStringLiteral("[dbo].") : QString()) + u'[' +
                  table + QStringLiteral("] (");
    for (int i = 0; i < defs.size(); ++i) {
        // MySQL gets its memo columns after the marker column.
        if (mySql && isMemo(defs[i]))
            continue;
        if (i > 0)
            sql += QStringLiteral(" ,");
        sql += u' ' + BracketName(defs[i].name) + u' ' + SqlTypeName(defs[i], type);
    }
    // On MySQL a QVT_dummy TEXT column follows the ordinary columns, then the memo columns skipped
    // above. A primary key on the first field is added when indexes are defined or the first field
    // is AutoInc, since MySQL accepts AUTO_INCREMENT only on a key column.
    if (mySql) {
        sql += QStringLiteral(" , QVT_dummy TEXT ");
        for (const FieldDef& def : defs) {
            if (isMemo(def))
                sql +=
                    QStringLiteral(",  ") + BracketName(def.name) + u' ' + SqlTypeName(def, type);
        }
        if (!defs.isEmpty() && (!FIndexDefs.isEmpty() || defs.first().type == FieldType::AutoInc))
            sql += QStringLiteral(", PRIMARY KEY (`") + defs.first().name + QStringLiteral("` )");
    }
    sql += u')';
    // On SQL Server the table goes on the PRIMARY filegroup.
    if (type == ServerType::SqlServer)
        sql += QStringLiteral(" ON [PRIMARY]");
    sql = RewriteBrackets(sql, type);
    QString error;
    // On failure both the statement and the message are logged. MySQL stops there with a QVTError;
    // the other servers retry once without the [dbo]. owner, and a second failure throws.
    if (!ExecuteOwn(sql, nullptr, &error)) {
        connection().LogSqlError(sql);
        connection().LogSqlError(error);
        if (mySql)
            throw QVTError(error);
        // Databases whose tables do not belong to "dbo".
        executeSchema(ReplaceText(sql, QStringLiteral("CREATE TABLE [dbo].["),
                                  QStringLiteral("CREATE TABLE ["), ReplaceIgnoreCase));
    }
    // Without index definitions, an index named DEFAULT goes on the first field, or on an empty
    // field list when there are no fields; otherwise each defined index is created.
    if (FIndexDefs.isEmpty()) {
        addIndexOn(table, QString(), defs.isEmpty() ? QString() : defs.first().name);
    } else {
        for (const IndexDef& index : std::as_const(FIndexDefs))
            addIndexOn(table, index.name, index.fields);
    }
    // The structure just written is read back through resetDefinitions.
    resetDefinitions();
    MarkOperationDone();
}

void TQVTTable::addIndexOn(const QString& table, const QString& name, const QString& fields) {
    // An empty name or PrimaryKey becomes DEFAULT, and '-' becomes '_'. Fields separated by ';'
    // are each bracketed: "Nr;Pos" gives ([Nr],[Pos]).
    QString index = name.trimmed().isEmpty() || name == QLatin1String("PrimaryKey")
                        ? QStringLiteral("DEFAULT")
                        : name;
    index.replace(u'-', u'_');
    const ServerType type = GetSERVER_TYPE();
    QString sql = QStringLiteral("CREATE INDEX [") + index + QStringLiteral("] ON [") + table +
                  QStringLiteral("] ([") + QString(fields).replace(u';', QStringLiteral("],[")) +
                  QStringLiteral("])");
    if (type == ServerType::SqlServer)
        sql += QStringLiteral(" ON [PRIMARY]");
    executeSchema(RewriteBrackets(sql, type));
}

// The last two parameters are not used; the index goes on the table under its SQL name.
void TQVTTable::AddIndex(const QString& name, const QString& fields, const QString&,
                         const QString&) {
    SetLastOperation(QStringLiteral("Create Index ") + xTableName);
    addIndexOn(SqlTableName(xTableName), name, fields);
    MarkOperationDone();
}

void TQVTTable::DeleteIndex(const QString& name) {
    SetLastOperation(QStringLiteral("Delete Index ") + xTableName);
    Close();
    executeSchema(QStringLiteral("DROP INDEX ") +
                  quoted(SqlTableName(xTableName) + u'.' + name, dialect()));
    MarkOperationDone();
}

// On other servers the name comes back unchanged. On SQL Server the first ']' and the first '['
// are removed, the owner is looked up in sysobjects and sysusers, and the first row's owner wins.
// Example: "[Artikel]" with owner dbo gives "[dbo].[Artikel]". When no owner is found, the name
// comes back as passed; a failed lookup throws.
QString TQVTTable::GetOwner(const QString& objName) {
    if (GetSERVER_TYPE() != ServerType::SqlServer)
        return objName;
    QString name = objName;
    const qsizetype close = name.indexOf(u']');
    if (close >= 0)
        name.remove(close, 1);
    const qsizetype open = name.indexOf(u'[');
    if (open >= 0)
        name.remove(open, 1);
    QString owner;
    const auto row = [&](const QVariantList& values) {
        if (owner.isEmpty() && !values.isEmpty())
            owner = values[0].toString();
    };
    QString error;
    if (!EnsureConnected().backend().select(
            QStringLiteral("Select D1.name From sysobjects D, Sysusers D1 Where D.uid = D1.uid "
                           "AND D.Name =") +
                quoted(name, dialect()),
            RowReceiver{nullptr, row}, &error))
        throw QVTError(error);
    if (owner.trimmed().isEmpty())
        return objName;
    return u'[' + owner + QStringLiteral("].[") + name + u']';
}

void TQVTTable::DeleteTable() {
    SetLastOperation(QStringLiteral("Drop Table ") + xTableName);
    Close();
    const QString table = SqlTableName(xTableName);
    QString error;
    // When the plain DROP fails, SQL Server retries with the owner-qualified name and other
    // servers retry the same statement; a second failure throws.
    if (!ExecuteOwn(QStringLiteral("DROP TABLE ") + table, nullptr, &error)) {
        const QString target = GetSERVER_TYPE() == ServerType::SqlServer ? GetOwner(table) : table;
        executeSchema(QStringLiteral("DROP TABLE ") + target);
    }
    MarkOperationDone();
}

void TQVTTable::EmptyTable() {
    SetLastOperation(QStringLiteral("Empty Table ") + xTableName);
    // The command text is put back before Requery, so an active table reloads with the statement
    // it had before the delete.
    const QString remembered = m_commandText;
    executeSchema(QStringLiteral("DELETE FROM ") + SqlTableName(xTableName));
    if (isActive()) {
        m_commandText = remembered;
        Requery();
    }
    MarkOperationDone();
}

bool TQVTTable::Exists() {
    SetLastOperation(QStringLiteral("Exists Table ") + xTableName);
    const QString table = SqlTableName(xTableName);
    const ServerType type = GetSERVER_TYPE();
    SqlBackend& backend = EnsureConnected().backend();
    QString error;
    bool exists = false;
    // On MySQL any row of SHOW TABLES LIKE means the table exists. On SQL Server only the first
    // row's count is read, and it must read exactly "1".
    if (type == ServerType::Access) {
        // Access has no catalogue table to ask; the driver's list of tables answers.
        QStringList names;
        if (!backend.tableNames(&names, &error))
            throw QVTError(error);
        exists = TextInList(table, names);
    } else {
        const bool mySql = type == ServerType::MySql;
        const QString sql = mySql ? QStringLiteral("show tables like ") + quoted(table, dialect())
                                  : QStringLiteral("select count(*) from sysobjects where name=") +
                                        quoted(table, dialect());
        const auto row = [&](const QVariantList& values) {
            if (mySql)
                exists = true;
            else if (!exists && !values.isEmpty())
                exists = values[0].toString() == QLatin1String("1");
        };
        if (!backend.select(sql, RowReceiver{nullptr, row}, &error))
            throw QVTError(error);
    }
    MarkOperationDone();
    return exists;
}

void TQVTTable::RenameTable(const QString& newTableName) {
    SetLastOperation(QStringLiteral("Rename Table ") + xTableName);
    Close();
    const QString from = SqlTableName(xTableName);
    const QString to = SqlTableName(newTableName);
    QString sql;
    // SQL Server uses sp_rename with quoted names and MySQL uses ALTER TABLE … RENAME. Other
    // servers copy the rows into the new table with SELECT INTO, which leaves the old table in
    // place.
    switch (GetSERVER_TYPE()) {
    case ServerType::SqlServer:
        sql = QStringLiteral("EXEC sp_rename ") + quoted(from, dialect()) + QStringLiteral(", ") +
              quoted(to, dialect());
        break;
    case ServerType::MySql:
        sql = QStringLiteral("ALTER TABLE `") + from + QStringLiteral("` RENAME `") + to + u'`';
        break;
    default:
        sql = QStringLiteral("SELECT [") + from + QStringLiteral("].* INTO [") + to +
              QStringLiteral("] FROM [") + from + u']';
    }
    executeSchema(sql);
    MarkOperationDone();
}
