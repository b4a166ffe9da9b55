#pragma once

class QSqlDatabase;
struct st_mysql;

// The client library's connection under a QMYSQL database; null for other drivers or when
// closed. For what Qt's driver does not offer: results read as they arrive, several statements
// to a request.
st_mysql* MySqlHandle(const QSqlDatabase& db);
