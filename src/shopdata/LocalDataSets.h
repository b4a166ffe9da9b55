#pragma once

#include "core/DataSet.h"
#include "core/LogSink.h"

#include <QString>

#include <functional>

// The local shop-data files in ProgramDir: their names, field lists, former files, and the
// common open procedure of their editors.

enum class LocalFile {
    Countries,            // "laender4.xml"
    News,                 // "news6.xml"
    PaymentTypes,         // "zahlungsart_6.xml"
    ShippingMethods,      // "versandtart6.xml"
    ShippingCosts,        // "versandkosten4.xml"
    FaqGroups,            // "faq_gruppe6.xml"
    FaqEntries,           // "faq_thema6.xml"
    NewsletterRecipients, // "newsletter_adr.xml"
    NewsletterExcluded,   // "newsletter_notadr.xml"
    ArticleGroups,        // "warengruppen.xml"
};

// When the rows of a former file are taken over.
enum class MigrationCondition {
    Always,    // whenever the former file exists
    WhenEmpty, // only while the current set has no rows
};

// How a former row is copied, field by field as text.
enum class MigrationCopy {
    PerField,          // a field that fails is skipped
    RestOfRowSkipped,  // a field that fails skips the rest of that row
    WithoutFirstField, // per field, but the former file's first field (its auto-increment
                       // number) is left for the new file to assign
};

struct LocalFileSpec {
    LocalFile file;
    QString fileName;
    FieldDefs fields;       // in file order; a new, empty file gets exactly these
    QString formerFileName; // empty: nothing to migrate
    MigrationCondition condition = MigrationCondition::Always;
    MigrationCopy copy = MigrationCopy::PerField;
};

const LocalFileSpec& LocalFileSpecOf(LocalFile file);
const QList<LocalFileSpec>& LocalFileSpecs();
QString LocalFilePath(const QString& programDir, LocalFile file);

// Defines the file's fields on the (inactive) set and opens it empty.
void CreateLocalDataSet(DataSet& dataSet, LocalFile file);

using MessageCallback = std::function<void(const QString&)>;

// Opens the set from ProgramDir (programDir ends with "/"): creates it empty when the file
// is missing, takes over the rows of the former file (then saves the set and deletes the
// former file), and replaces an unreadable file by an empty set. The unreadable file is
// kept beside it as name + ".defekt" (".defekt2", ... when taken); when it cannot be moved
// away, showMessage gets "Datei <path> ist gesperrt" and the set stays closed. What the
// open survives (an unreadable file, a former file that cannot be taken over) goes to log.
// Answers whether the set is open.
bool OpenLocalDataSet(DataSet& dataSet, const QString& programDir, LocalFile file, LogSink& log,
                      const MessageCallback& showMessage);

// Groups and entries of the FAQ: both are opened before either is migrated, and a message
// names the groups file whichever of the two is locked. Answers whether both are open.
bool OpenFaqDataSets(DataSet& groups, DataSet& entries, const QString& programDir, LogSink& log,
                     const MessageCallback& showMessage);

// After-post rule of the FAQ groups: a group whose zaehler is 0 or empty gets its own
// auto-increment number z (the first time it is saved); an existing zaehler stays.
void NumberFaqGroup(DataSet& groups);
