/*
 * Tests the transfer of product groups from the merchandise-management table into the shop. The
 * writeGroups fixture builds the shared data: fifteen groups covering nesting, excluded kinds,
 * another client, orphans, a cycle and a self-parented group. The first test checks how
 * BuildGroupTree places and names these groups. The next two compare a complete run over the
 * gateway and the direct path, then a run limited to changed groups. The last test checks
 * CountGroupArticles, which counts articles in one shop statement and leaves the stored counts
 * alone if that statement fails.
 */
#include "CatalogueTestSupport.h"

#include "shopdata/LocalDataSets.h"
#include "transfer/TransferContext.h"
#include "transfer/catalogue/GroupTransfer.h"
#include "transfer/catalogue/GroupTree.h"
#include "wawi/QVTQuery.h"

#include <QFile>

namespace {

// Contains an apostrophe, double quotes, a backslash, umlauts and ß. The shop later stores each
// double quote as two single quotes and keeps the rest unchanged.
const QString kOddName = QStringLiteral("Großmutter's \"Tee\" \\ Ärger");

} // namespace

// Fixture whose writeGroups data the tests below rely on for their node counts, positions and shop
// rows.
class GroupTransferTest : public CatalogueTest {
protected:
    // A tree with three levels, groups of every kind that must still be nodes, orphans, a
    // cycle and a group that is its own parent.
    void writeGroups() {
        // The counts asserted later (14 tree nodes, 12 shop rows) depend on these fifteen groups
        // being the only ones present.
        useEmptyWawi();
        group(1, 0, "Tee", {{"Bezeichnung_Intern", "Tee"}, {"Layout", QVariant()}});
        group(2, 0, "Teekannen", {{"Layout", 2}, {"Link1", "https://example.org/a?b='c'"}});
        group(3, 1, "Schwarztee",
              {{"Beschreibung", "{\\rtf1\\ansi Kr\\'e4ftig \\b aromatisch\\b0\\par}"}});
        group(4, 3, "Assam", {{"Bild", "Bilder/tee.jpg"}, {"Bezeichnung2", "Assam (EN)"}});
        group(5, 3, "Darjeeling", {{"Beschreibung", "Zeile 1\r\nZeile \"2\""}});
        // Marked as Internet, so it still becomes a tree node but never reaches wgruppen.
        group(6, 0, "Geschenke", {{"Internet", true}});
        // Parent 9999 does not exist, so the group is placed last as a top-level node and gets the
        // stored internal name "_Restposten".
        group(7, 9999, "Restposten");
        // Belongs to client 2. It is left out of a tree built for client 1, and its child 9
        // becomes a top-level node.
        group(8, 0, "Fremd", {{"Mandant", 2}});
        group(9, 8, "Kind von Fremd");
        // Groups 10 and 11 are each other's parent. The tree puts 11 at depth 0, 10 under it and
        // 12 under 10.
        group(10, 11, "Aktion A");
        group(11, 10, "Aktion B");
        group(12, 10, "Aktion C");
        group(13, 0, "Versandkosten", {{"Art", 1}});
        // A group that is its own parent lands at depth 0, and its path is just its own name.
        group(14, 14, "Selbst");
        // Its parent -1 equals the root passed to BuildGroupTree, which puts it in the first
        // place.
        group(15, -1, kOddName);
        // The picture named in group 4's Bild field is created so that the run adds its path to
        // PictureList.
        QDir().mkpath(ctx->folders.ProgramDir + "Bilder");
        QFile picture(ctx->folders.ProgramDir + "Bilder/tee.jpg");
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\xFF\xD8\xFFjpg");
    }
};

TEST_F(GroupTransferTest, TreePositionsAndDepths) {
    writeGroups();
    GroupTree tree;
    TQVTTable groups(wawi.get(), "Tbl_Waren");
    groups.SetTableName("Warengruppe.DB");
    GroupTreeSource source;
    source.client = 1;
    // 14 is the fifteen groups minus group 8, which belongs to the other client.
    EXPECT_EQ(BuildGroupTree(tree, -1, groups, source), 14);

    // group, hiernr, hierident
    const int expected[][3] = {{15, 0, 0},  {6, 1, 0},   {1, 2, 0},   {3, 3, 1}, {4, 4, 2},
                               {5, 5, 2},   {2, 6, 0},   {13, 7, 0},  {9, 8, 0}, {11, 9, 0},
                               {10, 10, 1}, {12, 11, 2}, {14, 12, 0}, {7, 13, 0}};
    ASSERT_EQ(tree.places().size(), 14);
    for (const auto& e : expected) {
        int hiernr = -1;
        int hierident = -1;
        EXPECT_TRUE(tree.FindWarengruppe(e[0], &hiernr, &hierident)) << e[0];
        EXPECT_EQ(hiernr, e[1]) << "group " << e[0];
        EXPECT_EQ(hierident, e[2]) << "group " << e[0];
        // FindWarengruppe also selects the node it finds, so selectedNode follows each look-up.
        EXPECT_EQ(tree.node(tree.selectedNode()).group, e[0]);
    }
    // Both output pointers may be null when only the yes/no answer is needed.
    EXPECT_FALSE(tree.FindWarengruppe(8, nullptr, nullptr)) << "a group of another client";
    EXPECT_EQ(tree.node(tree.findGroup(1)).text, "Tee");
    EXPECT_EQ(tree.node(tree.findGroup(4)).image, 59);
    EXPECT_EQ(tree.node(tree.findGroup(4)).selectedImage, 60);

    // FindParent joins names from the top down with "_". It returns an empty string for a group
    // that is not in the tree, whether the group is unknown or belongs to another client.
    const struct {
        int parent;
        const char* path;
    } parents[] = {{1, "Tee"},
                   {3, "Tee_Schwarztee"},
                   {4, "Tee_Schwarztee_Assam"},
                   {10, "Aktion B_Aktion A"},
                   {14, "Selbst"},
                   {9999, ""},
                   {8, ""}};
    for (const auto& p : parents)
        EXPECT_EQ(tree.FindParent(p.parent), QString::fromUtf8(p.path)) << p.parent;

    // Below a root node of its own, as the article list builds it; a rebuild replaces it.
    GroupTree listTree;
    const int root = listTree.addNode(-1, "alle Artikel", 0);
    source.prefix = "> ";
    BuildGroupTree(listTree, root, groups, source);
    BuildGroupTree(listTree, root, groups, source);
    // 15 is the root plus 14 groups. The second build replaces the first instead of adding to it.
    EXPECT_EQ(listTree.nodeCount(), 15);
    // Under the extra root, every place shifts by one: group 4 moves from position 4 and depth 2
    // to position 5 and depth 3.
    EXPECT_EQ(listTree.placeOf(listTree.findGroup(4)).position, 5);
    EXPECT_EQ(listTree.placeOf(listTree.findGroup(4)).depth, 3);
    EXPECT_EQ(listTree.node(listTree.findGroup(3)).text, "> Schwarztee");
}

TEST_F(GroupTransferTest, GroupsDirectAndThroughTheGatewayGiveTheSameShop) {
    writeGroups();
    // Articles already in the shop and a further assignment: the counts of the groups.
    const QList<QVariantMap> assignments = {{{"id", 1}, {"warengruppe", 2}, {"artikel", 77}}};
    DataSet set(LocaleSettings::german());
    // The local set's only assignment (article 77 to group 2) must replace the links seeded into
    // the shop.
    CreateLocalDataSet(set, LocalFile::ArticleGroups);
    for (const QVariantMap& row : assignments) {
        set.append();
        for (auto it = row.begin(); it != row.end(); ++it)
            set.fieldByName(it.key()).setValue(it.value());
        set.post();
    }
    set.saveToFile(LocalFilePath(ctx->folders.ProgramDir, LocalFile::ArticleGroups));
    const auto seedShop = [this] {
        shopExec("INSERT INTO artikel (zaehler,artikelnummer,warengruppe) VALUES (71,'a',1),"
                 "(72,'b',1),(73,'c',2),(74,'d',4)");
        shopExec("INSERT INTO waverbindung (artikel,warengruppe,stufe) VALUES (5,4,NULL),"
                 "(6,4,3)");
    };

    const TransferOptions options = CatalogueOptions(true, false);
    useGateway();
    // The shop is seeded the same way before each path, so the two dumps can be compared row for
    // row.
    seedShop();
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(run->scratch(), QStringList());
    const QStringList viaGateway = dump("wgruppen", "zaehler");
    const QStringList linksViaGateway = dump("waverbindung", "artikel", {"zaehler"});

    // Internal path names written back, filled ones kept, other kinds left alone.
    const struct {
        int group;
        QVariant internal;
    } names[] = {{1, "Tee"},         {3, "Tee_Schwarztee"},  {4, "Tee_Schwarztee_Assam"},
                 {7, "_Restposten"}, {9, "_Kind von Fremd"}, {10, "Aktion B_Aktion A"},
                 {15, kOddName},     {13, QVariant()},       {8, QVariant()}};
    // A filled internal name (group 1) is kept, and orphans get a leading "_". Versandkosten (Art)
    // and the other client's group keep NULL.
    for (const auto& n : names) {
        const QVariant stored = wawiValue(
            QStringLiteral("SELECT Bezeichnung_Intern FROM Warengruppe WHERE Warengruppe=%1")
                .arg(n.group));
        EXPECT_EQ(stored.isNull(), n.internal.isNull()) << n.group;
        EXPECT_EQ(stored.toString(), n.internal.toString()) << n.group;
    }

    // zaehler, hiernr, hierident, anhang, layout, kfmwg, anzahl
    const QStringList columns = {"zaehler", "hiernr", "hierident", "anhang",
                                 "layout",  "kfmwg",  "anzahl"};
    TestConnection db = servers().connect(ctx->settings.SQL_Data);
    // Twelve rows: the fifteen groups minus 6, 13 and 8. hiernr and hierident repeat the tree
    // places, anhang holds the parent number and kfmwg equals the group number.
    EXPECT_EQ(
        db.column("SELECT CONCAT_WS('|'," + columns.join(',') + ") FROM wgruppen ORDER BY zaehler"),
        QStringList({"1|2|0|0|0|1|4", "2|6|0|0|2|2|2", "3|3|1|1|0|3|1", "4|4|2|3|0|4|1",
                     "5|5|2|3|0|5|0", "7|13|0|9999|0|7|0", "9|8|0|8|0|9|0", "10|10|1|11|0|10|0",
                     "11|9|0|10|0|11|0", "12|11|2|10|0|12|0", "14|12|0|14|0|14|0",
                     "15|0|0|-1|0|15|0"}))
        << "Geschenke (Internet), Versandkosten (Art) and the other client's group stay out";
    // Expected conversions: RTF becomes plain text (\'e4 becomes ä), CRLF becomes <br>, double
    // quotes become two single quotes, and the picture path is lowercased and prefixed. A missing
    // value becomes an empty string.
    const struct {
        const char* sql;
        QVariant value;
    } values[] = {
        {"SELECT bezeichnung FROM wgruppen WHERE zaehler=15", "Großmutter's ''Tee'' \\ Ärger"},
        {"SELECT bezeichnung_intern FROM wgruppen WHERE zaehler=4", "Tee_Schwarztee_Assam"},
        {"SELECT bezeichnung2 FROM wgruppen WHERE zaehler=4", "Assam (EN)"},
        {"SELECT bezeichnung2 FROM wgruppen WHERE zaehler=5", ""},
        {"SELECT bild FROM wgruppen WHERE zaehler=4", "abilder/tee.jpg"},
        {"SELECT bild FROM wgruppen WHERE zaehler=5", ""},
        {"SELECT beschreibung FROM wgruppen WHERE zaehler=3", "Kräftig aromatisch"},
        {"SELECT beschreibung FROM wgruppen WHERE zaehler=5", "Zeile 1<br>Zeile ''2''"},
        {"SELECT link1 FROM wgruppen WHERE zaehler=2", "https://example.org/a?b='c'"},
        {"SELECT wgnummer FROM wgruppen WHERE zaehler=4", 104},
    };
    for (const auto& v : values)
        EXPECT_EQ(db.value(v.sql).toString(), v.value.toString()) << v.sql;
    EXPECT_EQ(linksViaGateway, QStringList({"77|2|NULL"}))
        << "the assignments of the local set replace the shop's; a complete transfer empties "
           "the table first";
    EXPECT_TRUE(ctx->PictureList.contains(ctx->folders.ProgramDir + "Bilder/tee.jpg"));

    // A fresh shop database, so the direct run starts from the same state the gateway run saw.
    switchShopDatabase("direct");
    useDirect();
    seedShop();
    runOnce(options);
    EXPECT_EQ(ctx->errorList.lines(), QStringList());
    EXPECT_EQ(dump("wgruppen", "zaehler"), viaGateway);
    EXPECT_EQ(dump("waverbindung", "artikel", {"zaehler"}), linksViaGateway);
}

TEST_F(GroupTransferTest, SecondRunSendsOnlyChangedGroups) {
    writeGroups();
    useDirect();
    runOnce(CatalogueOptions(true, false));
    const KindSummary first = run->summary()[TransferKind::ProductGroups];
    // The same twelve groups as in the complete run of the previous test.
    EXPECT_EQ(first.inserted, 12);
    EXPECT_EQ(first.queries, 0) << "a complete transfer looks nothing up";
    // 13 statements is one delete plus one insert for each of the twelve groups.
    EXPECT_EQ(first.statements, 13) << "the delete and one insert per group";
    const QStringList before = dump("wgruppen", "zaehler", {"anzahl"});

    // Nothing changed since: no statement for the groups.
    TransferOptions since = CatalogueOptions(true, false, DateMode::Since);
    since.pickedDate = QDate(2024, 6, 1);
    // No group has changed since the picked day, so nothing is read or written.
    runOnce(since);
    EXPECT_EQ(run->summary()[TransferKind::ProductGroups].statements, 0);
    EXPECT_EQ(run->summary()[TransferKind::ProductGroups].read, 0);
    EXPECT_EQ(dump("wgruppen", "zaehler", {"anzahl"}), before);

    // One group changed: looked up once and updated, its kfmwg and picture kept.
    {
        TestConnection db = servers().connect(wawiDatabase);
        // Moving Update past the picked day makes group 4 the only changed group.
        db.exec("UPDATE Warengruppe SET Bezeichnung='Assam neu', Bild=NULL, "
                "`Update`='2024-07-01 08:00:00' WHERE Warengruppe=4");
    }
    // The shop-side kfmwg is changed so the test can show that an update leaves it alone.
    shopExec("UPDATE wgruppen SET kfmwg=444 WHERE zaehler=4");
    runOnce(since);
    const KindSummary changed = run->summary()[TransferKind::ProductGroups];
    EXPECT_EQ(changed.read, 1);
    EXPECT_EQ(changed.queries, 1);
    EXPECT_EQ(changed.updated, 1);
    EXPECT_EQ(changed.statements, 1);
    // The picture stays even though Bild is now NULL in the source.
    EXPECT_EQ(shopValue("SELECT CONCAT_WS('|',bezeichnung,kfmwg,bild) FROM wgruppen WHERE "
                        "zaehler=4")
                  .toString(),
              "Assam neu|444|abilder/tee.jpg");
    EXPECT_EQ(run->summary()[TransferKind::GroupCounts].read, 1) << "only the group of this run";

    // Counting switched off in the registry.
    WriteSetting(*ctx, "SHOP", "WG_COUNT", "0");
    runOnce(since);
    EXPECT_EQ(run->summary()[TransferKind::GroupCounts].queries, 0);
}

// The counts are taken in the shop by one statement; a count that fails leaves the shop's own,
// in strict order and with requests in flight alike.
TEST_F(GroupTransferTest, AFailedCountLeavesTheShopsCount) {
    useGateway();
    // Groups 5 and 6 differ only by a backslash. Group 4 has no internal name.
    shopExec("INSERT INTO wgruppen (zaehler,bezeichnung_intern,anzahl) VALUES (1,'Tee',99),"
             "(2,'Tee_Schwarztee',99),(3,'Kaffee',99),(4,NULL,99),(5,'A\\\\B',99),"
             "(6,'AB',99)");
    shopExec("INSERT INTO artikel (zaehler,artikelnummer,warengruppe) VALUES (71,'a',1),"
             "(72,'b',2),(73,'c',3),(74,'d',3),(76,'e',4),(77,'f',5),(78,'g',6)");
    shopExec("INSERT INTO waverbindung (artikel,warengruppe,stufe) VALUES (75,3,99)");
    const auto counts = [this] {
        TestConnection db = servers().connect(ctx->settings.SQL_Data);
        return db.column("SELECT CONCAT(zaehler,'=',anzahl) FROM wgruppen ORDER BY zaehler")
            .join(u',');
    };
    // Both passes, strict order and four requests in flight, must behave the same way.
    for (const int parallel : {1, 4}) {
        SCOPED_TRACE(parallel);
        ctx->settings.SQL_Parallel = parallel;
        // Each pass starts from 99 so it can tell a computed count from an untouched one.
        shopExec("UPDATE wgruppen SET anzahl=99");
        // Without waverbindung, the count statement fails.
        shopExec("RENAME TABLE waverbindung TO waverbindung_weg");
        TransferOptions options;
        RunSummary summary;
        {
            TransferContext tc(*ctx, *executor, *wawi, options, observer, summary);
            CountGroupArticles(tc, QString());
        }
        EXPECT_EQ(counts(), "1=99,2=99,3=99,4=99,5=99,6=99");
        EXPECT_EQ(summary[TransferKind::GroupCounts].failed, 1);
        EXPECT_EQ(ctx->errorList.lines().size(), 1);
        // Cleared so that the next check and the next pass start with no error lines.
        ctx->errorList.clear();

        shopExec("RENAME TABLE waverbindung_weg TO waverbindung");
        RunSummary second;
        {
            TransferContext tc(*ctx, *executor, *wawi, options, observer, second);
            CountGroupArticles(tc, QString());
        }
        // Group 1 counts 71 plus 72 from Tee_Schwarztee. Group 3 counts 73, 74 and link 75. Group
        // 4 counts only its own article 76, and 6 is not matched by 5's name.
        EXPECT_EQ(counts(), "1=2,2=1,3=3,4=1,5=1,6=1")
            << "a group counts the groups under it and its links; one without a name its own; "
               "a backslash stands for itself";
        EXPECT_EQ(second[TransferKind::GroupCounts].failed, 0);
        EXPECT_EQ(second[TransferKind::GroupCounts].statements, 1);

        // Only the groups of the run.
        shopExec("UPDATE wgruppen SET anzahl=99");
        RunSummary some;
        options.dateMode = DateMode::Since;
        {
            TransferContext tc(*ctx, *executor, *wawi, options, observer, some);
            // Three ids are read (matching read 3), but 0 matches no row, so only groups 2 and 3
            // are recounted.
            CountGroupArticles(tc, "2,3,0");
        }
        EXPECT_EQ(counts(), "1=99,2=1,3=3,4=99,5=99,6=99");
        EXPECT_EQ(some[TransferKind::GroupCounts].read, 3);
    }
}
