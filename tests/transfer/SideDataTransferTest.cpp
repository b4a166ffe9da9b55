/*
 * Writes local data sets for countries, shipping, news, FAQ and newsletter into the program
 * folder, runs the transfer with those kinds ticked and compares dumps of the shop tables.
 * writeSideData supplies the input. runOnce starts a run and requires it to finish with no error
 * lines and an empty scratch list. dumps reads all eight tables ordered by a stable key, so two
 * shops can be compared line by line. Several tests call switchShopDatabase before a later run, so
 * that run starts on another, empty shop database.
 */
#include "TransferTestSupport.h"

#include "shopdata/LocalDataSets.h"
#include "transfer/catalogue/SideDataTransfer.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

namespace {

// The tables dumps() reads. The result is keyed by table name, so the order here does not affect
// comparisons.
const QStringList kTables = {"laender",    "versand",   "nachgewicht", "news",
                             "faq_gruppe", "faq_thema", "newsletter",  "newsletter_not"};

// Every side-data kind and pictures are ticked, address changes are off, and only changes since
// 10.03.2024 go. The newsletter rows below are judged against that date.
TransferOptions SideDataOptions() {
    TransferOptions o;
    // Address changes are ticked by default, as TransferOptionsTest shows. Clearing them keeps the
    // run to side data.
    o.addressChanges = false;
    o.countries = o.shipping = o.news = o.faq = o.newsletter = true;
    o.pictures = true;
    o.dateMode = DateMode::Since;
    o.pickedDate = QDate(2024, 3, 10);
    return o;
}

} // namespace

class SideDataTransferTest : public TransferServerTest {
protected:
    // The rows carry apostrophes, double quotes, backslashes, CR LF, HTML and RTF, so the literal
    // and shop text rules are exercised. Fields are left out on purpose so that they arrive as
    // NULL.
    void writeSideData() {
        const QString dir = ctx->folders.ProgramDir;
        // Deutschland names this file and ends up with fahne abilder/flagge_de.png. Österreich
        // names fehlt.png, which is never written, and gets NULL.
        QFile flag(dir + "Flagge DE.png");
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        flag.write("\x89PNG\r\n\x1A\npng");
        flag.close();
        WriteLocalSet(dir, LocalFile::Countries,
                      {{{"laendername", "Deutschland"},
                        {"waerungsname", "Euro"},
                        {"kurs", 1.0},
                        {"fahne", "Flagge DE.png"},
                        {"eu", "ja"},
                        {"isolaendercode", "DE"}},
                       {{"laendername", "Österreich"}, {"fahne", "fehlt.png"}, {"kurs", 1.5}},
                       {{"laendername", "Côte d'Ivoire"}, {"kurs", 655.957}}});
        WriteLocalSet(dir, LocalFile::ShippingMethods,
                      {{{"versandart", "Paket"},
                        {"versandkosten", 4.9},
                        {"beschreibung", "bis 31,5 kg\r\n\"versichert\""}},
                       {{"versandart", "Brief"}, {"versandkosten", 1.45}}});
        WriteLocalSet(dir, LocalFile::ShippingCosts,
                      {{{"gewicht", 0.5}, {"preis", 3.2}, {"versender", "DHL"}},
                       {{"gewicht", 2.0}, {"preis", 5.5}, {"Land", "AT"}}});
        WriteLocalSet(dir, LocalFile::News,
                      {{{"header", "Tom's \"Tee\" \\ Ärger"},
                        {"inhalt", "Zeile 1\r\nZeile 2"},
                        {"bild", "Flagge DE.png"}},
                       {{"header", "HTML"},
                        {"inhalt", "vorher\r\n<html><a href=\"x\">Link</a>\r\n</HTML>nachher 'a'"}},
                       {{"header", "Rich"}, {"inhalt", "{\\rtf1 Text}"}}});
        WriteLocalSet(
            dir, LocalFile::FaqGroups,
            {{{"zaehler", 7},
              {"bezeichnung", "Versand"},
              {"hiernr", 0},
              {"hierident", 0},
              {"Bild", "Flagge DE.png"}},
             {{"zaehler", 9}, {"bezeichnung", "Zahlung"}, {"hiernr", 1}, {"hierident", 0}}});
        WriteLocalSet(dir, LocalFile::FaqEntries,
                      {{{"gruppe", 7}, {"beschreibung", "Wie lange?"}, {"hilfe", "2 Tage"}},
                       {{"gruppe", 9}, {"beschreibung", "Rechnung?"}, {"hilfe", "Ja"}}});
        // One recipient changed after the picked date and one at 23:59 the day before. Only the
        // first is expected in the shop.
        WriteLocalSet(dir, LocalFile::NewsletterRecipients,
                      {{{"EMAIL", "neu@example.org"},
                        {"html", 1},
                        {"iupdate", QDateTime(QDate(2024, 12, 1), QTime(8, 0))}},
                       {{"EMAIL", "alt@example.org"},
                        {"html", 0},
                        {"iupdate", QDateTime(QDate(2024, 3, 9), QTime(23, 59))}}});
        // Changed exactly at midnight on the picked date, which still counts as "since", so this
        // row is expected in newsletter_not.
        WriteLocalSet(dir, LocalFile::NewsletterExcluded,
                      {{{"EMAIL", "nein@example.org"},
                        {"kdnummer", "K-1"},
                        {"html", 1},
                        {"iupdate", QDateTime(QDate(2024, 3, 10), QTime(0, 0))}}});
    }

    // Orders each table by a column that stays the same between runs. faq_gruppe uses z, the
    // shop's own key, and faq_thema uses zaehler. The datum column is left out so that run-time
    // dates don't make two dumps differ.
    QMap<QString, QStringList> dumps() {
        QMap<QString, QStringList> out;
        for (const QString& table : kTables) {
            const QString order = table.startsWith("newsletter") ? "email"
                                  : table == "faq_gruppe"        ? "z"
                                  : table == "faq_thema"         ? "zaehler"
                                                                 : "id";
            out[table] = dump(table, order, {"datum"});
        }
        return out;
    }

    // An ASSERT failure here ends only this helper, not the calling test. A failed start therefore
    // still lets the caller's checks run.
    void runOnce(const TransferOptions& options) {
        ASSERT_EQ(run->start(options), WaWiShopRun::StartResult::Finished);
        EXPECT_EQ(ctx->errorList.lines(), QStringList());
        EXPECT_EQ(run->scratch(), QStringList());
    }
};

TEST_F(SideDataTransferTest, DirectAndGatewayGiveTheSameShop) {
    writeSideData();
    const TransferOptions options = SideDataOptions();

    // The gateway run goes first on an empty shop. Its dump is the reference that both direct runs
    // must match.
    useGateway();
    runOnce(options);
    const QMap<QString, QStringList> viaGateway = dumps();
    EXPECT_EQ(run->summary()[TransferKind::News].inserted, 3);
    // With an empty table, one lookup query is enough and all three news rows are inserted.
    EXPECT_EQ(run->summary()[TransferKind::News].queries, 1); // the table was empty
    // The second run finds every row and updates it, so the dump is unchanged: 3 updated and 0
    // inserted.
    runOnce(options);
    EXPECT_EQ(dumps(), viaGateway) << "a second run updates the same rows";
    EXPECT_EQ(run->summary()[TransferKind::News].updated, 3);
    EXPECT_EQ(run->summary()[TransferKind::News].inserted, 0);
    EXPECT_EQ(run->summary()[TransferKind::FaqGroups].updated, 2);

    // The direct connection gets a database of its own, so its first run also starts empty and
    // must still produce the gateway's dump.
    switchShopDatabase("direct");
    useDirect();
    runOnce(options);
    EXPECT_EQ(dumps(), viaGateway);
    runOnce(options);
    EXPECT_EQ(dumps(), viaGateway);

    // What the shop holds, by the literal rules.
    const QMap<QString, QStringList>& d = viaGateway;
    // kurs 1.0 dumps as 1, fields missing from the set are NULL, and the flag path is lower-cased
    // with the space turned into an underscore.
    EXPECT_EQ(d["laender"],
              (QStringList{"1|Deutschland|Euro|1|abilder/flagge_de.png|ja|NULL|NULL|DE",
                           "2|Österreich|NULL|1.5|NULL|NULL|NULL|NULL|NULL",
                           "3|Côte d'Ivoire|NULL|655.957|NULL|NULL|NULL|NULL|NULL"}));
    EXPECT_EQ(d["nachgewicht"],
              (QStringList{"1|NULL|0.5|DHL|3.2|NULL|NULL", "2|NULL|2|NULL|5.5|NULL|AT"}));
    ASSERT_EQ(d["news"].size(), 3);
    // In the stored text, double quotes have become two apostrophes, the single apostrophe and the
    // backslash stay as they are, and CR LF has become <br>.
    EXPECT_EQ(d["news"][0], "1|Tom's ''Tee'' \\ Ärger|NULL|NULL|NULL|NULL|Zeile 1<br>Zeile "
                            "2|NULL|NULL|NULL|NULL|abilder/flagge_de.png");
    // The CR LF before the HTML block becomes <br>. The html tags are dropped, quotes inside the
    // block become single apostrophes, and the CR LF inside it is kept.
    EXPECT_EQ(d["news"][1], "2|HTML|NULL|NULL|NULL|NULL|vorher<br><a href='x'>Link</a>\r\n"
                            "nachher 'a'|NULL|NULL|NULL|NULL|NULL");
    EXPECT_EQ(d["versand"][0],
              "1|Paket|NULL|NULL|NULL|NULL|4.9|NULL|bis 31,5 kg<br>''versichert''|NULL|NULL|NULL|"
              "NULL");
    // The group numbers of the local set reach the shop beside its own key.
    EXPECT_EQ(d["faq_gruppe"], (QStringList{"1|7|Versand|NULL|NULL|NULL|NULL|0|0|abilder/"
                                            "flagge_de.png",
                                            "2|9|Zahlung|NULL|NULL|NULL|NULL|1|0|NULL"}));
    EXPECT_EQ(d["faq_thema"][0], "1|7|Wie lange?|NULL|NULL|NULL|NULL|2 Tage|NULL|NULL|NULL|NULL|"
                                 "NULL");
    // Changed before the effective date: not sent.
    EXPECT_EQ(d["newsletter"], QStringList{"neu@example.org|NULL|1|2024-12-01T08:00:00.000"});
    EXPECT_EQ(d["newsletter_not"], QStringList{"nein@example.org|K-1|1|2024-03-10T00:00:00.000"});
}

// Newsletter recipients are filtered by comparing dates, not date texts. A row without iupdate is
// never sent except by a complete transfer. None uses the picked date like Since, so it expects
// the same rows.
TEST_F(SideDataTransferTest, NewsletterFilterComparesDates) {
    useDirect();
    const struct {
        const char* email;
        QDateTime changed;
        bool since; // sent when only changes since 10.03.2024 go
    } rows[] = {
        {"a@x.de", QDateTime(QDate(2024, 3, 9), QTime(23, 59)), false},
        {"b@x.de", QDateTime(QDate(2024, 3, 10), QTime(0, 0)), true},
        {"c@x.de", QDateTime(QDate(2024, 3, 10), QTime(15, 0)), true},
        // As texts "01.12.2024" < "10.03.2024"; as dates it is later.
        {"d@x.de", QDateTime(QDate(2024, 12, 1), QTime(0, 0)), true},
        {"e@x.de", QDateTime(QDate(2023, 11, 30), QTime(0, 0)), false},
        {"f@x.de", QDateTime(), false},
    };
    QList<QVariantMap> set;
    for (const auto& r : rows) {
        QVariantMap row{{"EMAIL", r.email}, {"html", 1}};
        if (r.changed.isValid())
            row["iupdate"] = r.changed;
        set.append(row);
    }
    WriteLocalSet(ctx->folders.ProgramDir, LocalFile::NewsletterRecipients, set);

    for (const DateMode mode : {DateMode::Since, DateMode::None, DateMode::Complete}) {
        // A fresh database for each mode, so the newsletter table holds only what this mode sent.
        switchShopDatabase("newsletter");
        TransferOptions options = SideDataOptions();
        options.countries = options.shipping = options.news = options.faq = false;
        options.dateMode = mode;
        runOnce(options);
        QStringList expected;
        for (const auto& r : rows) {
            if (r.since || mode == DateMode::Complete)
                expected.append(r.email);
        }
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        EXPECT_EQ(db.column("SELECT email FROM newsletter ORDER BY email"), expected) << int(mode);
        // Statements only for the addresses sent (and the delete of a complete transfer).
        const KindSummary& sent = run->summary()[TransferKind::NewsletterRecipients];
        EXPECT_EQ(sent.read, expected.size()) << int(mode);
        // Complete adds one statement, the delete that empties the table, before its inserts.
        EXPECT_EQ(sent.statements, expected.size() + (mode == DateMode::Complete ? 1 : 0))
            << int(mode);
    }
}

// The shop holds an extra column with a default, a Deutschland row with its own values and an
// Atlantis row the local set doesn't have.
TEST_F(SideDataTransferTest, CompleteTransferEmptiesFirstAndUpdateKeepsOtherColumns) {
    useDirect();
    writeSideData();
    {
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        db.exec("ALTER TABLE laender ADD eigenes VARCHAR(20) DEFAULT 'vorgabe'");
        db.exec("INSERT INTO laender (laendername, eigenes, sprache) VALUES "
                "('Deutschland', 'behalten', 'de'), ('Atlantis', 'weg', NULL)");
    }
    TransferOptions options = SideDataOptions();
    options.shipping = options.news = options.faq = options.newsletter = false;

    // Update by the match column: columns the set lacks keep their values.
    runOnce(options);
    // The excluded columns leave laendername, a middle column and eigenes. Deutschland, matched by
    // name, keeps 'behalten'. Atlantis stays untouched, and the two new rows get the column
    // default 'vorgabe'.
    EXPECT_EQ(dump("laender", "id",
                   {"id", "waerungsname", "kurs", "fahne", "eu", "egident", "isolaendercode"}),
              (QStringList{"Deutschland|NULL|behalten", "Atlantis|NULL|weg",
                           "Österreich|NULL|vorgabe", "Côte d'Ivoire|NULL|vorgabe"}));
    EXPECT_EQ(run->summary()[TransferKind::Countries].updated, 1);
    EXPECT_EQ(run->summary()[TransferKind::Countries].inserted, 2);

    // Complete: emptied, then every row inserted without lookups.
    options.dateMode = DateMode::Complete;
    // Complete empties the table first. Atlantis is gone, and Deutschland is reinserted with the
    // default 'vorgabe'.
    runOnce(options);
    EXPECT_EQ(dump("laender", "id",
                   {"id", "waerungsname", "kurs", "fahne", "eu", "egident", "isolaendercode"}),
              (QStringList{"Deutschland|NULL|vorgabe", "Österreich|NULL|vorgabe",
                           "Côte d'Ivoire|NULL|vorgabe"}));
    const KindSummary& countries = run->summary()[TransferKind::Countries];
    EXPECT_EQ(countries.inserted, 3);
    EXPECT_EQ(countries.queries, 1);
    // Four statements: the emptying plus the three inserts.
    EXPECT_EQ(countries.statements, 4);
}

// With no local files, each step finds nothing to send. Only the FAQ column change runs, after
// which faq_gruppe starts with z and zaehler.
TEST_F(SideDataTransferTest, MissingFilesAndFaqChangeOnlyOnce) {
    useDirect();
    TransferOptions options = SideDataOptions();
    runOnce(options); // no local files: nothing but the FAQ column change
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    EXPECT_EQ(db.column("SHOW COLUMNS FROM faq_gruppe").mid(0, 2), (QStringList{"z", "zaehler"}));
    EXPECT_EQ(run->summary()[TransferKind::FaqGroups].statements, 2);
    EXPECT_EQ(run->summary().totalStatements(), 2);
    // The second run sees the changed columns and sends no FAQ statements.
    runOnce(options);
    EXPECT_EQ(run->summary()[TransferKind::FaqGroups].statements, 0);
}

// Kills the executor's server connection from a second connection on the first progress report.
// The run must finish, count the lost statement as failed or unknown, and let a later run repair
// the shop.
TEST_F(SideDataTransferTest, ConnectionKilledDuringAStep) {
    useDirect();
    QList<QVariantMap> news;
    for (int i = 1; i <= 6; ++i)
        news.append({{"header", QString("Meldung %1").arg(i)}, {"inhalt", "Text"}});
    WriteLocalSet(ctx->folders.ProgramDir, LocalFile::News, news);
    TransferOptions options = SideDataOptions();
    options.countries = options.shipping = options.faq = options.newsletter = false;

    // The reference: an uninterrupted run on a shop of its own.
    runOnce(options);
    // Rows sent again get later auto-increment ids: compared without them.
    const QStringList uninterrupted = dump("news", "header", {"datum", "id"});
    // The reference run above used its own database; the interrupted run starts on a fresh one.
    switchShopDatabase("killed");

    bool killed = false;
    // The flag limits this to a single kill, so later progress reports don't kill the reconnected
    // session.
    observer.onProgress = [&](int) {
        if (killed)
            return;
        killed = true;
        const qint64 id = executor->SQLConnection1.serverThreadId();
        ASSERT_GT(id, 0);
        servers().connect().exec("KILL " + QString::number(id));
    };
    ASSERT_EQ(run->start(options), WaWiShopRun::StartResult::Finished);
    ASSERT_TRUE(killed);
    // The statement the kill met failed, or went out without an answer (the shop may hold it).
    const KindSummary& k = run->summary()[TransferKind::News];
    EXPECT_GE(k.failed + k.unknown, 1);
    // Each failed or unknown statement adds exactly one line to the error list.
    EXPECT_EQ(k.failed + k.unknown, ctx->errorList.lines().size());
    ASSERT_FALSE(ctx->errorList.lines().isEmpty());
    if (k.failed > 0) {
        ASSERT_FALSE(k.firstErrors.isEmpty());
        EXPECT_EQ(k.firstErrors.first(), ctx->errorList.lines().first());
    } else {
        EXPECT_EQ(run->summary().unknownOutcomes.size(), k.unknown);
    }
    EXPECT_TRUE(observer.errorListShown);
    EXPECT_EQ(run->summary().exitStatus(), 1);

    // The next run reaches the state of the uninterrupted one.
    observer.onProgress = nullptr;
    runOnce(options);
    EXPECT_EQ(dump("news", "header", {"datum", "id"}), uninterrupted);
}

// Stop is requested at every progress report. The news loop ends after its first row, no later
// step runs, and the run still ends with "fertig" and StopRequested cleared.
TEST_F(SideDataTransferTest, StopEndsTheRowLoopAndSkipsLaterSteps) {
    useDirect();
    writeSideData();
    TransferOptions options = SideDataOptions();
    options.countries = options.shipping = false;
    observer.onProgress = [&](int) { run->requestStop(); };
    runOnce(options);
    EXPECT_EQ(dump("news", "id", {"datum"}).size(), 1);
    EXPECT_EQ(run->summary()[TransferKind::News].read, 1);
    EXPECT_TRUE(run->summary().stopped);
    EXPECT_EQ(run->summary().stepsRun.size(), 1);
    EXPECT_EQ(dump("newsletter", "email"), QStringList());
    EXPECT_EQ(prompt.messages, QStringList{"fertig"});
    EXPECT_FALSE(ctx->StopRequested);
}
