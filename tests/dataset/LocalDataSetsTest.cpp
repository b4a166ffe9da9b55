/*
 * Tests for opening the local data files in a fresh temporary folder through OpenLocalDataSet or
 * OpenFaqDataSets. They check the fields each file gets and how rows from a former file, built by
 * packet, are taken over before that file is removed. They also check how a damaged file is moved
 * aside and replaced by an empty one, and which log entries and user messages result. The fixture
 * gathers user messages in messages and log entries in log. The tests expect a new file to appear
 * on disk only when its DataSet is closed or destroyed.
 */
#include "shopdata/LocalDataSets.h"
#include "dataset/DataSetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const LocaleSettings de = LocaleSettings::german();

// A former file written by hand from field definitions and rows (as text attributes).
QByteArray packet(const QList<QByteArray>& fields, const QList<QByteArray>& rows) {
    // Each field string becomes the attributes of one FIELD element and each row string those of
    // one ROW element, so a test controls the exact attribute text, including values that do not
    // fit their field. For example, packet({"attrname=\"a\" fieldtype=\"i4\""}, {"a=\"1\""})
    // yields ...<FIELD attrname="a" fieldtype="i4"/>...<ROW a="1"/>...
    QByteArray out = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"
                     "<METADATA><FIELDS>";
    for (const QByteArray& f : fields)
        out += "<FIELD " + f + "/>";
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const QByteArray& r : rows)
        out += "<ROW " + r + "/>";
    return out + "</ROWDATA></DATAPACKET>";
}

// These are the seven string fields of the former country file. The current file adds
// isolaendercode, which the takeover leaves empty.
const QList<QByteArray> formerCountryFields = {
    "attrname=\"laendername\" fieldtype=\"string\" WIDTH=\"80\"",
    "attrname=\"waerungsname\" fieldtype=\"string\" WIDTH=\"60\"",
    "attrname=\"kurs\" fieldtype=\"string\" WIDTH=\"20\"",
    "attrname=\"fahne\" fieldtype=\"string\" WIDTH=\"200\"",
    "attrname=\"eu\" fieldtype=\"string\" WIDTH=\"20\"",
    "attrname=\"sprache\" fieldtype=\"string\" WIDTH=\"50\"",
    "attrname=\"egident\" fieldtype=\"string\" WIDTH=\"10\""};

class LocalDataSets : public ::testing::Test {
protected:
    // dir already ends in "/", so the name is simply appended.
    QString path(const QString& name) const { return dir + name; }
    bool open(DataSet& ds, LocalFile file) {
        // Messages meant for the user go into messages, and log entries go into log.
        return OpenLocalDataSet(ds, dir, file, log, [this](const QString& m) { messages << m; });
    }

    QTemporaryDir temp;
    // This works only because temp is declared before dir, so it is constructed first. Swapping
    // the two members would read an unconstructed QTemporaryDir. Tests may reassign dir to another
    // folder, and path and open follow it.
    QString dir = temp.path() + "/";
    QStringList messages;
    LogSink log;
};

QStringList column(DataSet& ds, const QString& field) {
    QStringList out;
    // The loop leaves the cursor at eof, so a test that then reads a single record must reposition
    // first, as ds.last() does. While a master link is set, only the linked records are visited.
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName(field).asString();
    return out;
}

} // namespace

TEST_F(LocalDataSets, EveryFileIsCreatedWithItsFields) {
    struct Case {
        LocalFile file;
        const char* name;
        int fieldCount;
        const char* fieldXml; // one FIELD element that must be in the file
    };
    const Case cases[] = {
        {LocalFile::Countries, "laender4.xml", 8,
         "<FIELD attrname=\"isolaendercode\" fieldtype=\"string\" WIDTH=\"20\"/>"},
        {LocalFile::News, "news6.xml", 11,
         "<FIELD attrname=\"inhalt5\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"},
        {LocalFile::PaymentTypes, "zahlungsart_6.xml", 31,
         "<FIELD attrname=\"Bemerkung2\" fieldtype=\"bin.hex\" SUBTYPE=\"Formatted\"/>"},
        {LocalFile::ShippingMethods, "versandtart6.xml", 12,
         "<FIELD attrname=\"versandkosten_ausland\" fieldtype=\"r8\"/>"},
        {LocalFile::ShippingCosts, "versandkosten4.xml", 6,
         "<FIELD attrname=\"Land\" fieldtype=\"string\" WIDTH=\"20\"/>"},
        {LocalFile::FaqGroups, "faq_gruppe6.xml", 10,
         "<FIELD attrname=\"z\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"},
        {LocalFile::FaqEntries, "faq_thema6.xml", 13,
         "<FIELD attrname=\"zaehler\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"},
        {LocalFile::NewsletterRecipients, "newsletter_adr.xml", 4,
         "<FIELD attrname=\"iupdate\" fieldtype=\"dateTime\"/>"},
        {LocalFile::NewsletterExcluded, "newsletter_notadr.xml", 4,
         "<FIELD attrname=\"EMAIL\" fieldtype=\"string\" WIDTH=\"100\"/>"},
        {LocalFile::ArticleGroups, "warengruppen.xml", 3,
         "<FIELD attrname=\"artikel\" fieldtype=\"i4\"/>"},
    };
    // The number of specs must match the ten cases below, so a file added to LocalFileSpecs
    // without a case here fails.
    ASSERT_EQ(LocalFileSpecs().size(), 10);
    for (const Case& c : cases) {
        DataSet ds(de);
        ASSERT_TRUE(open(ds, c.file)) << c.name;
        EXPECT_EQ(ds.fileName(), path(c.name));
        EXPECT_EQ(ds.fieldCount(), c.fieldCount) << c.name;
        EXPECT_EQ(ds.recordCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(path(c.name))); // written when closed
        ds.close();
        // The check searches the raw file text, so attribute order and spelling in the written
        // FIELD element are fixed by these strings.
        EXPECT_TRUE(readBytes(path(c.name)).contains(c.fieldXml)) << c.name;
    }
    // Creating files in an empty folder must not produce any message for the user.
    EXPECT_TRUE(messages.isEmpty());

    DataSet countries(de);
    // CreateLocalDataSet builds the fields without touching a file. In the expected order, the
    // seven former country fields come first and isolaendercode comes last.
    CreateLocalDataSet(countries, LocalFile::Countries);
    EXPECT_EQ(countries.fieldNames(), QStringList({"laendername", "waerungsname", "kurs", "fahne",
                                                   "eu", "sprache", "egident", "isolaendercode"}));
    DataSet payment(de);
    CreateLocalDataSet(payment, LocalFile::PaymentTypes);
    EXPECT_EQ(
        payment.fieldNames().mid(0, 11),
        QStringList({"Zahlungsart", "Art", "Art2", "Art3", "Art4", "Art5", "Bezeichnung_2",
                     "Bezeichnung_2_2", "Bezeichnung_2_3", "Bezeichnung_2_4", "Bezeichnung_2_5"}));
    EXPECT_EQ(payment.fieldNames().last(), "Update");
}

TEST_F(LocalDataSets, CountriesAreTakenOverOnlyIntoAnEmptySet) {
    ASSERT_TRUE(
        writeBytes(path("laender2.xml"),
                   packet(formerCountryFields,
                          {"laendername=\"Deutschland\" waerungsname=\"Euro\" kurs=\"1\" eu=\"0\" "
                           "egident=\"1\"",
                           // A value that does not fit skips the rest of its row.
                           "laendername=\"Schweiz\" kurs=\"zwei\" sprache=\"de\" egident=\"0\"",
                           "laendername=\"\xD6sterreich\" kurs=\"1,5\" sprache=\"de\""})));
    {
        DataSet ds(de);
        ASSERT_TRUE(open(ds, LocalFile::Countries));
        EXPECT_EQ(ds.fieldCount(), 8);
        EXPECT_EQ(column(ds, "laendername"),
                  QStringList({"Deutschland", "Schweiz", QString::fromUtf8("Österreich")}));
        // Row 2 shows the rule from the row comment above: "zwei" in kurs does not fit, so Schweiz
        // keeps laendername but kurs, sprache and egident stay empty.
        EXPECT_EQ(column(ds, "kurs"), QStringList({"1", "", "1,5"}));
        EXPECT_EQ(column(ds, "sprache"), QStringList({"", "", "de"}));
        EXPECT_EQ(column(ds, "egident"), QStringList({"1", "", ""}));
        EXPECT_EQ(column(ds, "isolaendercode"), QStringList({"", "", ""}));
        // After a successful takeover, the former file is removed.
        EXPECT_FALSE(QFileInfo::exists(path("laender2.xml")));
        // Saved before the former file went away.
        EXPECT_TRUE(readBytes(path("laender4.xml")).contains("Deutschland"));
    }
    // With rows in the current file a former file is left alone.
    ASSERT_TRUE(
        writeBytes(path("laender2.xml"), packet(formerCountryFields, {"laendername=\"Italien\""})));
    DataSet ds(de);
    ASSERT_TRUE(open(ds, LocalFile::Countries));
    // The current file already holds the three rows, so Italien is not taken over and laender2.xml
    // stays in place.
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(path("laender2.xml")));
}

TEST_F(LocalDataSets, PaymentTypesAreAlwaysAppended) {
    {
        // The second open expects "Vorkasse", so this row must be saved to zahlungsart_6.xml when
        // ds leaves the block.
        DataSet ds(de);
        ASSERT_TRUE(open(ds, LocalFile::PaymentTypes));
        // The two values fill the first two fields, Zahlungsart and Art.
        ds.appendRecord({1, "Vorkasse"});
    }
    // The former file mixes the cases being tested. "TRUE" is read as a boolean, "gratis" does not
    // fit Versandgebuehren, and "20240301T10:30:00000" must become 1 March 2024 at 10:30.
    // Bezeichnung2 has no current counterpart.
    ASSERT_TRUE(
        writeBytes(path("zahlungsart_4.xml"),
                   packet({"attrname=\"Zahlungsart\" fieldtype=\"i4\"",
                           "attrname=\"Art\" fieldtype=\"string\" WIDTH=\"80\"",
                           "attrname=\"Bezeichnung2\" fieldtype=\"string\" WIDTH=\"80\"",
                           "attrname=\"Online\" fieldtype=\"boolean\"",
                           "attrname=\"Versandgebuehren\" fieldtype=\"string\" WIDTH=\"20\"",
                           "attrname=\"Skonto\" fieldtype=\"r8\"",
                           "attrname=\"Update\" fieldtype=\"dateTime\""},
                          {"Zahlungsart=\"2\" Art=\"Rechnung\" Bezeichnung2=\"auf Rechnung\" "
                           "Online=\"TRUE\" Versandgebuehren=\"gratis\" Skonto=\"2.5\" "
                           "Update=\"20240301T10:30:00000\""})));
    DataSet ds(de);
    ASSERT_TRUE(open(ds, LocalFile::PaymentTypes));
    // Rows from the former file are appended after the existing rows, even though the set is not
    // empty.
    EXPECT_EQ(column(ds, "Art"), QStringList({"Vorkasse", "Rechnung"}));
    ds.last();
    EXPECT_TRUE(ds.fieldByName("Online").asBoolean());
    EXPECT_TRUE(ds.fieldByName("Versandgebuehren").isNull()); // only that field is skipped
    EXPECT_EQ(ds.fieldByName("Skonto").asFloat(), 2.5);
    EXPECT_EQ(ds.fieldByName("Update").asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
    EXPECT_EQ(ds.findField("Bezeichnung2"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path("zahlungsart_4.xml")));
    // "auf Rechnung" existed only in the dropped Bezeichnung2 column, so it must not reach the
    // current file.
    EXPECT_FALSE(readBytes(path("zahlungsart_6.xml")).contains("auf Rechnung"));
}

TEST_F(LocalDataSets, FaqKeepsGroupNumbersWhileNumberingAfresh) {
    {
        // Rows already in the new files.
        DataSet groups(de), entries(de);
        // Passing nullptr means no callback for user messages.
        ASSERT_TRUE(OpenFaqDataSets(groups, entries, dir, log, nullptr));
        // QVariant() leaves the autoinc z empty, so the data set numbers it.
        groups.appendRecord({QVariant(), 1, "Bestehend"});
        entries.appendRecord({QVariant(), 1, "Alte Frage"});
    }
    ASSERT_TRUE(writeBytes(
        path("faq_gruppe.xml"),
        packet({"attrname=\"z\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"",
                "attrname=\"zaehler\" fieldtype=\"i4\"",
                "attrname=\"bezeichnung\" fieldtype=\"string\" WIDTH=\"255\"",
                "attrname=\"hiernr\" fieldtype=\"i4\"", "attrname=\"hierident\" fieldtype=\"i4\"",
                "attrname=\"Bild\" fieldtype=\"string\" WIDTH=\"250\""},
               {"z=\"40\" zaehler=\"7\" bezeichnung=\"Versand\" hiernr=\"3\"",
                "z=\"41\" bezeichnung=\"Ohne Nummer\""})));
    ASSERT_TRUE(
        writeBytes(path("faq_thema.xml"),
                   packet({"attrname=\"zaehler\" fieldtype=\"i4\" readonly=\"true\" "
                           "SUBTYPE=\"Autoinc\"",
                           "attrname=\"gruppe\" fieldtype=\"i4\"",
                           "attrname=\"beschreibung\" fieldtype=\"string\" WIDTH=\"80\"",
                           "attrname=\"hilfe\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"",
                           "attrname=\"Bild\" fieldtype=\"string\" WIDTH=\"250\""},
                          {"zaehler=\"90\" gruppe=\"7\" beschreibung=\"Wie lange?\" "
                           "hilfe=\"Zwei&#013;&#010;Tage\"",
                           "zaehler=\"91\" gruppe=\"7\" beschreibung=\"Was kostet es?\""})));
    DataSet groups(de), entries(de);
    // afterPost is set before the open so that rows taken over during the open already pass
    // through NumberFaqGroup.
    groups.afterPost = NumberFaqGroup;
    ASSERT_TRUE(OpenFaqDataSets(groups, entries, dir, log, nullptr));
    EXPECT_EQ(column(groups, "bezeichnung"), QStringList({"Bestehend", "Versand", "Ohne Nummer"}));
    // The former z values 40 and 41 are dropped, and the groups are numbered 1 to 3. "Versand"
    // keeps zaehler 7. "Ohne Nummer" had none, so it gets its new z, 3.
    EXPECT_EQ(column(groups, "z"), QStringList({"1", "2", "3"}));
    // Migrated groups keep their number; one without gets its own z when posted.
    EXPECT_EQ(column(groups, "zaehler"), QStringList({"1", "7", "3"}));
    EXPECT_EQ(column(groups, "hiernr"), QStringList({"", "3", ""}));
    // Entry numbers 90 and 91 are renumbered 2 and 3. gruppe 7 is kept, so both entries still
    // belong to "Versand".
    EXPECT_EQ(column(entries, "zaehler"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(entries, "gruppe"), QStringList({"1", "7", "7"}));
    // The &#013;&#010; character references in the attribute must come back as "\r\n".
    EXPECT_EQ(column(entries, "hilfe"), QStringList({"", "Zwei\r\nTage", ""}));
    EXPECT_FALSE(QFileInfo::exists(path("faq_gruppe.xml")));
    EXPECT_FALSE(QFileInfo::exists(path("faq_thema.xml")));

    // The entries follow their group.
    entries.setIndexFieldNames("gruppe");
    // entries is ordered by gruppe and limited to the current group's zaehler. Record 2 is
    // "Versand", zaehler 7, so only its two entries show.
    entries.setMasterLink(&groups, "zaehler");
    groups.setRecNo(2);
    EXPECT_EQ(column(entries, "beschreibung"), QStringList({"Wie lange?", "Was kostet es?"}));

    // A new group saved for the first time is numbered with its z.
    groups.append();
    groups.fieldByName("bezeichnung").setAsString("Neu");
    groups.post();
    // The next autoinc after 3 is 4, and NumberFaqGroup copies it into zaehler on this first post.
    EXPECT_EQ(groups.fieldByName("z").asInteger(), 4);
    EXPECT_EQ(groups.fieldByName("zaehler").asInteger(), 4);
    groups.edit();
    groups.fieldByName("zaehler").setAsInteger(20);
    groups.post();
    // A later edit keeps the zaehler that was set by hand, so the copy happens only when a group
    // is first saved.
    EXPECT_EQ(groups.fieldByName("zaehler").asInteger(), 20);
}

TEST_F(LocalDataSets, AnUnreadableFileIsReplacedAndKept) {
    const QByteArray damaged = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA>";
    ASSERT_TRUE(writeBytes(path("news6.xml"), damaged));
    // news6.xml.defekt is already taken, so the damaged file must go to news6.xml.defekt2 and
    // leave "older" untouched.
    ASSERT_TRUE(writeBytes(path("news6.xml.defekt"), "older"));
    DataSet ds(de);
    ASSERT_TRUE(open(ds, LocalFile::News));
    // Replacing a damaged file is reported only to the log, not to the user.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ds.fieldCount(), 11);
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(readBytes(path("news6.xml.defekt2")), damaged);
    EXPECT_EQ(readBytes(path("news6.xml.defekt")), "older");
    ds.close();
    // The file that replaces it is written on close with the full field list.
    EXPECT_TRUE(readBytes(path("news6.xml")).contains("attrname=\"header\""));
}

TEST_F(LocalDataSets, WhatTheOpenSurvivesIsLogged) {
    const QByteArray damaged = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA>";
    // In the texts, "@" stands for the folder of the files.
    const QString unreadable = " ist besch\u00e4digt: Zeile 1: unerwartetes Dateiende, "
                               "</METADATA> fehlt";
    struct Case {
        const char* name;
        // The code tests the first character, so "" means that no file is damaged.
        const char* damagedFile; // empty: nothing damaged
        bool faq;                // opened with OpenFaqDataSets
        QList<std::pair<LogLevel, QString>> logged;
    };
    const Case cases[] = {
        {"sound files", "", false, {}},
        {"damaged current file",
         "news6.xml",
         false,
         {{LogLevel::Warning, "Datei @news6.xml nicht lesbar: Datei @news6.xml" + unreadable},
          {LogLevel::Warning,
           "Datei @news6.xml aufbewahrt als @news6.xml.defekt, leer neu angelegt"}}},
        {"damaged former file",
         "news.xml",
         false,
         {{LogLevel::Warning,
           "\u00dcbernahme aus @news.xml abgebrochen: Datei @news.xml" + unreadable}}},
        {"damaged FAQ entries",
         "faq_thema6.xml",
         true,
         {{LogLevel::Warning,
           "Datei @faq_thema6.xml nicht lesbar: Datei @faq_thema6.xml" + unreadable},
          {LogLevel::Warning,
           "Datei @faq_thema6.xml aufbewahrt als @faq_thema6.xml.defekt, leer neu angelegt"}}},
    };
    for (const Case& c : cases) {
        QTemporaryDir caseDir;
        // Each case gets its own empty folder so files from earlier cases cannot affect it. path
        // and open follow the new dir.
        dir = caseDir.path() + "/";
        // Clearing the log keeps only this case's entries.
        log.clear();
        if (*c.damagedFile) {
            ASSERT_TRUE(writeBytes(path(c.damagedFile), damaged)) << c.name;
        }
        DataSet ds(de), entries(de);
        const bool opened =
            c.faq ? OpenFaqDataSets(ds, entries, dir, log, nullptr) : open(ds, LocalFile::News);
        EXPECT_TRUE(opened) << c.name;
        QList<std::pair<LogLevel, QString>> logged;
        for (const LogEntry& e : log.entries()) {
            EXPECT_EQ(e.source, "Lokale Dateien") << c.name;
            // Replacing the folder with "@" makes the expected texts independent of the temporary
            // path.
            logged.append({e.level, QString(e.text).replace(dir, "@")});
        }
        EXPECT_EQ(logged, c.logged) << c.name;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LocalDataSets, ADamagedFormerFileStaysForLater) {
    // A former file that cannot be read leaves the new set empty, but it stays on disk for a later
    // attempt.
    ASSERT_TRUE(writeBytes(path("news.xml"), "<DATAPACKET"));
    DataSet ds(de);
    ASSERT_TRUE(open(ds, LocalFile::News));
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(path("news.xml")));
}

namespace {

// A file that can be neither written nor moved, as a file locked by another program.
bool makeImmutable(const QString& file, bool on) {
    // The immutable attribute blocks writing, renaming and deleting. Any nonzero result from
    // QProcess::execute, including failing to start chattr, counts as failure, and the test is
    // then skipped.
    return QProcess::execute("chattr", {on ? "+i" : "-i", file}) == 0;
}

} // namespace

TEST_F(LocalDataSets, ALockedUnreadableFileIsReported) {
    ASSERT_TRUE(writeBytes(path("faq_thema6.xml"), "kaputt"));
    if (!makeImmutable(path("faq_thema6.xml"), true))
        GTEST_SKIP() << "files cannot be locked here (chattr)";
    DataSet groups(de), entries(de);
    const bool opened =
        OpenFaqDataSets(groups, entries, dir, log, [this](const QString& m) { messages << m; });
    // The lock is lifted before any check so that QTemporaryDir can still delete the folder,
    // whatever the checks find.
    makeImmutable(path("faq_thema6.xml"), false);
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages, QStringList({"Datei " + path("faq_gruppe6.xml") + " ist gesperrt"}));
    // The groups set stays open while the entries set does not, and the locked file keeps its
    // content.
    EXPECT_TRUE(groups.isActive());
    EXPECT_FALSE(entries.isActive());
    EXPECT_EQ(readBytes(path("faq_thema6.xml")), "kaputt");

    ASSERT_TRUE(writeBytes(path("warengruppen.xml"), "kaputt"));
    // The first part already showed that locking works here, so a failure is an error rather than
    // a skip.
    ASSERT_TRUE(makeImmutable(path("warengruppen.xml"), true));
    DataSet assignments(de);
    messages.clear();
    // Unlike a damaged file that can be moved aside, a locked damaged file makes the open return
    // false and leaves the set closed.
    EXPECT_FALSE(open(assignments, LocalFile::ArticleGroups));
    makeImmutable(path("warengruppen.xml"), false);
    EXPECT_EQ(messages, QStringList({"Datei " + path("warengruppen.xml") + " ist gesperrt"}));
    EXPECT_FALSE(assignments.isActive());
}
