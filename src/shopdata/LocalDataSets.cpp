/*
 * Describes each local shop-data file as a spec that is built once (its field list, former file
 * and migration rule) and opens a DataSet from that spec in three fixed steps. First the current
 * file is opened, or created empty. Then the rows of a former file are taken over. Finally an
 * unreadable file is moved aside and replaced by an empty set. Errors in the first two steps are
 * only logged; the steps after them check whether the set is active, and only recover's answer
 * decides whether the open succeeded. OpenFaqDataSets runs each step for both FAQ sets before
 * starting the next step.
 */
#include "shopdata/LocalDataSets.h"

#include "core/Settings.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kLogSource = QStringLiteral("Lokale Dateien");

// Short builders for FieldDef, so the spec lists below read as a name and a type; only text takes
// a size.
FieldDef text(const QString& name, int size) {
    return FieldDef(name, FieldType::String, size);
}

FieldDef integer(const QString& name) {
    return FieldDef(name, FieldType::Integer);
}

FieldDef number(const QString& name) {
    return FieldDef(name, FieldType::Float);
}

FieldDef flag(const QString& name) {
    return FieldDef(name, FieldType::Boolean);
}

FieldDef memo(const QString& name) {
    return FieldDef(name, FieldType::Memo);
}

FieldDef formattedMemo(const QString& name) {
    return FieldDef(name, FieldType::FormattedMemo);
}

FieldDef dateTime(const QString& name) {
    return FieldDef(name, FieldType::DateTime);
}

FieldDef autoInc(const QString& name) {
    return FieldDef(name, FieldType::AutoInc);
}

// name, name2 ... name5 (or name_2 ... with a separator), all alike.
FieldDefs languages(const QString& name, const std::function<FieldDef(const QString&)>& make,
                    const QString& separator = QString()) {
    // The first field carries the bare name and the next four add the separator and 2 to 5:
    // languages("Bezeichnung_2", text80, "_") gives Bezeichnung_2, Bezeichnung_2_2,
    // Bezeichnung_2_3, Bezeichnung_2_4 and Bezeichnung_2_5, five fields in all.
    FieldDefs defs{make(name)};
    for (int i = 2; i <= 5; ++i)
        defs.append(make(name + separator + QString::number(i)));
    return defs;
}

// Both newsletter files get this same field list; each call builds a fresh copy.
FieldDefs newsletterFields() {
    return {text("EMAIL", 100), text("kdnummer", 40), integer("html"), dateTime("iupdate")};
}

// Called once, by LocalFileSpecs. Every LocalFile value needs an entry here, because
// LocalFileSpecOf has no fallback when it finds none.
QList<LocalFileSpec> buildSpecs() {
    auto text80 = [](const QString& n) { return text(n, 80); };
    auto text255 = [](const QString& n) { return text(n, 255); };
    QList<LocalFileSpec> specs;

    specs.append(
        {LocalFile::Countries,
         "laender4.xml",
         {text("laendername", 80), text("waerungsname", 60), number("kurs"), text("fahne", 200),
          text("eu", 20), text("sprache", 50), text("egident", 10), text("isolaendercode", 20)},
         "laender2.xml",
         MigrationCondition::WhenEmpty,
         MigrationCopy::RestOfRowSkipped});

    // header, header2 … header5, then inhalt … inhalt5, then bild: 11 fields in file order.
    FieldDefs news = languages("header", text80) + languages("inhalt", memo);
    news.append(text("bild", 200));
    specs.append({LocalFile::News, "news6.xml", news, "news.xml", MigrationCondition::Always,
                  MigrationCopy::PerField});

    // Bemerkung is a plain memo while Bemerkung2 to Bemerkung5 are formatted memos, which is why
    // they are not built with languages().
    FieldDefs payment{integer("Zahlungsart")};
    payment += languages("Art", text80);
    payment += languages("Bezeichnung_2", text80, "_");
    payment.append(memo("Bemerkung"));
    for (int i = 2; i <= 5; ++i)
        payment.append(formattedMemo("Bemerkung" + QString::number(i)));
    payment += FieldDefs{flag("Online"),
                         flag("OnlineAusland"),
                         flag("OnlineSchrift"),
                         flag("Kreditkarte"),
                         flag("Bankdaten"),
                         integer("Umst"),
                         number("Versandgebuehren"),
                         number("Versandgebuehren_ausland"),
                         integer("NeuKunde"),
                         number("FreiWert1"),
                         number("FreiWert2"),
                         text("FreiText1", 80),
                         number("Skonto"),
                         text("Land", 20),
                         dateTime("Update")};
    specs.append({LocalFile::PaymentTypes, "zahlungsart_6.xml", payment, "zahlungsart_4.xml",
                  MigrationCondition::Always, MigrationCopy::PerField});

    FieldDefs shipping = languages("versandart", text80);
    shipping += FieldDefs{number("versandkosten"), number("versandkosten_ausland")};
    shipping += languages("beschreibung", memo);
    specs.append({LocalFile::ShippingMethods, "versandtart6.xml", shipping, "versandtart.xml",
                  MigrationCondition::Always, MigrationCopy::PerField});

    specs.append({LocalFile::ShippingCosts,
                  "versandkosten4.xml",
                  {number("volumen"), number("gewicht"), text("versender", 80), number("preis"),
                   number("preis_ausland"), text("Land", 20)},
                  "versandkosten.xml",
                  MigrationCondition::WhenEmpty,
                  MigrationCopy::RestOfRowSkipped});

    // Migration leaves out the former file's first field, so z is numbered by the new file;
    // NumberFaqGroup later copies z into a zaehler that is 0 or empty.
    FieldDefs groups{autoInc("z"), integer("zaehler")};
    groups += languages("bezeichnung", text255);
    groups += FieldDefs{integer("hiernr"), integer("hierident"), text("Bild", 250)};
    specs.append({LocalFile::FaqGroups, "faq_gruppe6.xml", groups, "faq_gruppe.xml",
                  MigrationCondition::Always, MigrationCopy::WithoutFirstField});

    FieldDefs entries{autoInc("zaehler"), integer("gruppe")};
    entries += languages("beschreibung", text80);
    entries += languages("hilfe", memo);
    entries.append(text("Bild", 250));
    specs.append({LocalFile::FaqEntries, "faq_thema6.xml", entries, "faq_thema.xml",
                  MigrationCondition::Always, MigrationCopy::WithoutFirstField});

    // Files without a former one.
    auto plain = [](LocalFile file, const char* name, FieldDefs fields) {
        // With an empty formerFileName, migrate returns at once, so the condition and copy given
        // here are never read.
        return LocalFileSpec{file,
                             name,
                             std::move(fields),
                             QString(),
                             MigrationCondition::Always,
                             MigrationCopy::PerField};
    };
    specs.append(plain(LocalFile::NewsletterRecipients, "newsletter_adr.xml", newsletterFields()));
    specs.append(plain(LocalFile::NewsletterExcluded, "newsletter_notadr.xml", newsletterFields()));
    specs.append(plain(LocalFile::ArticleGroups, "warengruppen.xml",
                       {integer("id"), integer("warengruppe"), integer("artikel")}));
    return specs;
}

// Steps 1 and 2: the current file, or an empty set when there is none. Failures leave the
// set closed for the recovery step.
void openCurrent(DataSet& dataSet, const QString& path, LocalFile file, LogSink& log) {
    // A failed close is only logged, so the new file name is still set and the open is still
    // tried.
    try {
        dataSet.close();
    } catch (const DataSetError& e) {
        log.warning(
            kLogSource,
            QStringLiteral("Datei %1 nicht geschlossen: %2").arg(dataSet.fileName(), e.message()));
    }
    dataSet.setFileName(path);
    try {
        // A missing file becomes an empty set with exactly the spec's fields; a file that exists
        // is opened as it is.
        if (QFileInfo::exists(path))
            dataSet.open();
        else
            CreateLocalDataSet(dataSet, file);
    } catch (const DataSetError& e) {
        // After this catch the set stays inactive, so migrate skips it and recover moves the file
        // aside.
        log.warning(kLogSource, QStringLiteral("Datei %1 nicht lesbar: %2").arg(path, e.message()));
    }
}

// Fields are matched by name, so a former field that the current file lacks is dropped, and a new
// field keeps the value that append gives it. An exception from append or post reaches migrate,
// which cancels the row.
void copyRow(DataSet& former, DataSet& current, MigrationCopy copy) {
    current.append();
    // With WithoutFirstField, copying starts at index 1, so the former auto-increment number is
    // never written.
    const int firstField = copy == MigrationCopy::WithoutFirstField ? 1 : 0;
    for (int i = firstField; i < former.fieldCount(); ++i) {
        Field* target = current.findField(former.field(i).name());
        if (!target)
            continue;
        try {
            // With RestOfRowSkipped, if field 3 of 8 fails, fields 0 to 2 stay set and the row is
            // still posted; with the other modes only field 3 is missing.
            target->setAsString(former.field(i).asString());
        } catch (const DataSetError&) {
            // A value the new field cannot take is left out, as MigrationCopy says.
            if (copy == MigrationCopy::RestOfRowSkipped)
                break;
        }
    }
    current.post();
}

// Step 3. The set is saved before the former file goes, so that the taken-over rows are on
// disk before their only other copy is deleted.
void migrate(DataSet& dataSet, const QString& programDir, const LocalFileSpec& spec, LogSink& log) {
    // Nothing to do for a file without a former one, or for a set that could not be opened or
    // created.
    if (spec.formerFileName.isEmpty() || !dataSet.isActive())
        return;
    const QString formerPath = programDir + spec.formerFileName;
    if (!QFileInfo::exists(formerPath))
        return;
    // WhenEmpty: a current set that already holds rows (for example 3) takes nothing over, and the
    // former file is left on disk.
    if (spec.condition == MigrationCondition::WhenEmpty && dataSet.recordCount() > 0)
        return;
    bool disabled = false;
    try {
        DataSet former(dataSet.locale());
        former.loadFromFile(formerPath);
        // The disabled flag records whether enableControls is owed, so the catch below calls it
        // only after disableControls has run.
        dataSet.disableControls();
        disabled = true;
        for (former.first(); !former.eof(); former.next()) {
            try {
                copyRow(former, dataSet, spec.copy);
            } catch (const std::exception&) {
                // cancel drops the half-appended row, and the loop goes on with the next former
                // row.
                dataSet.cancel(); // the row is skipped
            }
        }
        // The flag is cleared before enableControls, so an exception thrown by it does not make
        // the catch call it a second time.
        disabled = false;
        dataSet.enableControls();
        former.close();
        dataSet.saveToFile();
        DeleteFileSafe(formerPath);
    } catch (const std::exception& e) {
        // Rows that were already appended stay in the open set even when saving fails.
        if (disabled)
            dataSet.enableControls();
        // The former file stays for the next open.
        log.warning(kLogSource, QStringLiteral("Übernahme aus %1 abgebrochen: %2")
                                    .arg(formerPath, QString::fromUtf8(e.what())));
    }
}

// Where an unreadable file is kept: name + ".defekt", or ".defekt2", ... when that is taken.
QString keepPath(const QString& path) {
    // If x.xml.defekt and x.xml.defekt2 both exist, the loop goes on to n = 3 and answers
    // x.xml.defekt3.
    QString target = path + ".defekt";
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + ".defekt" + QString::number(n);
    return target;
}

// Step 5: an unreadable file is moved aside and replaced by an empty set.
bool recover(DataSet& dataSet, const QString& path, LocalFile file, LogSink& log) {
    // An active set means the earlier steps succeeded, and nothing is moved.
    if (dataSet.isActive())
        return true;
    // An existing file here failed to open; when no file exists, only the create is tried again.
    if (QFileInfo::exists(path)) {
        const QString kept = keepPath(path);
        // When the file cannot be moved, nothing is created, so the unreadable file is never
        // overwritten and the caller reports it as locked.
        if (!QFile::rename(path, kept))
            return false;
        log.warning(
            kLogSource,
            QStringLiteral("Datei %1 aufbewahrt als %2, leer neu angelegt").arg(path, kept));
    }
    try {
        dataSet.setFileName(path);
        CreateLocalDataSet(dataSet, file);
    } catch (const DataSetError& e) {
        log.error(kLogSource, QStringLiteral("Datei %1 nicht angelegt: %2").arg(path, e.message()));
        return false;
    }
    return true;
}

// Both a failed move and a failed create in recover lead to this same message.
QString lockedMessage(const QString& path) {
    return "Datei " + path + " ist gesperrt";
}

} // namespace

// A function-local static is built on the first call; the reference it returns stays valid for the
// rest of the program.
const QList<LocalFileSpec>& LocalFileSpecs() {
    static const QList<LocalFileSpec> specs = buildSpecs();
    return specs;
}

// A linear search over the specs; a LocalFile without a spec reaches Q_UNREACHABLE, which is
// undefined behaviour rather than an answer.
const LocalFileSpec& LocalFileSpecOf(LocalFile file) {
    for (const LocalFileSpec& spec : LocalFileSpecs()) {
        if (spec.file == file)
            return spec;
    }
    Q_UNREACHABLE();
}

QString LocalFilePath(const QString& programDir, LocalFile file) {
    return programDir + LocalFileSpecOf(file).fileName;
}

void CreateLocalDataSet(DataSet& dataSet, LocalFile file) {
    dataSet.setFieldDefs(LocalFileSpecOf(file).fields);
    dataSet.createDataSet();
}

bool OpenLocalDataSet(DataSet& dataSet, const QString& programDir, LocalFile file, LogSink& log,
                      const MessageCallback& showMessage) {
    const QString path = LocalFilePath(programDir, file);
    openCurrent(dataSet, path, file, log);
    migrate(dataSet, programDir, LocalFileSpecOf(file), log);
    // Only recover's result counts: logged open and migration failures still answer true once the
    // set is active.
    if (recover(dataSet, path, file, log))
        return true;
    if (showMessage)
        showMessage(lockedMessage(path));
    return false;
}

bool OpenFaqDataSets(DataSet& groups, DataSet& entries, const QString& programDir, LogSink& log,
                     const MessageCallback& showMessage) {
    const QString groupsPath = LocalFilePath(programDir, LocalFile::FaqGroups);
    const QString entriesPath = LocalFilePath(programDir, LocalFile::FaqEntries);
    // Both sets are opened before either is migrated; both recover calls run even when the first
    // one fails, because each result is stored before they are tested.
    openCurrent(groups, groupsPath, LocalFile::FaqGroups, log);
    openCurrent(entries, entriesPath, LocalFile::FaqEntries, log);
    migrate(groups, programDir, LocalFileSpecOf(LocalFile::FaqGroups), log);
    migrate(entries, programDir, LocalFileSpecOf(LocalFile::FaqEntries), log);
    const bool groupsOpen = recover(groups, groupsPath, LocalFile::FaqGroups, log);
    const bool entriesOpen = recover(entries, entriesPath, LocalFile::FaqEntries, log);
    if (groupsOpen && entriesOpen)
        return true;
    if (showMessage)
        showMessage(lockedMessage(groupsPath));
    return false;
}

void NumberFaqGroup(DataSet& groups) {
    Field* z = groups.findField("z");
    Field* number = groups.findField("zaehler");
    // Only in Browse state, that is after a post and not while a row is being edited or inserted.
    if (!z || !number || groups.state() != DataSetState::Browse)
        return;
    // z = 7 with zaehler empty or 0 gives zaehler 7; zaehler 3 stays 3; z = 0 changes nothing. The
    // row is changed only when EnsureEdit answers true.
    if ((number->isNull() || number->asInteger() == 0) && z->asInteger() > 0 &&
        EnsureEdit(groups)) {
        number->setAsInteger(z->asInteger());
        groups.post();
    }
}
