/*
 * Finds the set's connection and, when it has one, passes the formatted warning to the log of that
 * connection's application context.
 */
#include "wawi/SurvivedFailure.h"

void LogSurvivedFailure(const QVTDataSet& set, const QString& what, const QString& message) {
    if (TQVTConnection* connection = set.Connection())
        connection->context().log.warning(QStringLiteral("Warenwirtschaft"),
                                          set.Name + QStringLiteral(": ") + what +
                                              QStringLiteral(": ") + message);
}
