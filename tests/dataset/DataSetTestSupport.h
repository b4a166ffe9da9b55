/*
 * Helpers for the data-set tests: readBytes and writeBytes move a whole file into or out of a
 * QByteArray, and AllFieldTypes builds a field list with one definition for each FieldType.
 */
#pragma once

#include "core/DataSetTypes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Helpers shared by the data-set tests.

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    // If the file cannot be opened, an empty array comes back, so a missing file and an empty file
    // look the same to the caller.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Succeeds only when the open works and write reports every byte written; a short write
    // returns false.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One field of every type.
inline FieldDefs AllFieldTypes(int textWidth) {
    FieldDef bcd("betrag", FieldType::Bcd, 2);
    bcd.precision = 12;
    return {{"text", FieldType::String, textWidth},
            {"klein", FieldType::SmallInt},
            {"zahl", FieldType::Integer},
            {"wort", FieldType::Word},
            {"gross", FieldType::LargeInt},
            {"nr", FieldType::AutoInc},
            {"kurs", FieldType::Float},
            {"preis", FieldType::Currency},
            bcd,
            {"ja", FieldType::Boolean},
            {"tag", FieldType::Date},
            {"zeit", FieldType::Time},
            {"wann", FieldType::DateTime},
            {"notiz", FieldType::Memo},
            {"rtf", FieldType::FormattedMemo},
            {"bild", FieldType::Blob}};
}
