// Texts as the shop stores them: the same on both connection kinds and for short and long
// statements, cut to the width of their column rather than refused, and found equal by the
// reconciliation; yes/no fields of a MySQL merchandise-management database follow the yes/no
// rule even when empty.

#include "transfer/CatalogueTestSupport.h"

namespace {

const QString kAcute = QString(QChar(0x00B4));

} // namespace

class StoredTextTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        if (IsSkipped())
            return;
        // The program's schema script beside it, as an installation has it.
        ASSERT_TRUE(QDir().mkpath(ctx->folders.ProgramDir + "db"));
        ASSERT_TRUE(QFile::copy(sourcePath("db/dbschema.sql"),
                                ctx->folders.ProgramDir + "db/dbschema.sql"));
        useEmptyWawi();
        group(1, 0, "Gruppe");
        insertWawi("MWST",
                   {{"Nummer", 1}, {"Datum", QDate(2007, 1, 1)}, {"MwST", 16.0}, {"NMwST", 19.0}});
        run->setReconciliation(true);
    }
};

TEST_F(StoredTextTest, BothConnectionKindsStoreTheSameTextAndTheReconciliationAgrees) {
    // Long enough that its statement goes through the gateway's form.
    const QString longText =
        "Lang" + kAcute + "text\nnur LF\rnur CR\r\nCR LF " + QString(1500, u'x') + " Ende" + kAcute;
    article(1, "A1",
            {{"Bezeichnung", "Caf" + kAcute + "e \"Kaiser\" O'Brien"},
             {"Einheit", "Packung \"XL\" (groß)"},
             {"Langtext", longText}});
    article(2, "A2", {{"Bezeichnung", "kurz" + kAcute + "\nLF\rCR"}, {"Lieferbar", QVariant()}});
    article(3, "A3", {{"Einheit", "Stück" + kAcute + kAcute + kAcute}});

    insertWawi("Adressen", {{"Adresse", 4711},
                            {"Art", 0},
                            {"Mandant", 1},
                            {"Nummer", "K4711"},
                            {"Name", "D" + kAcute + "Angelo \"Zur Post\""},
                            {"E-Mail", "post@example.com"},
                            {"Update", QDateTime(QDate(2024, 5, 1), QTime(12, 0))}});

    TransferOptions options = CatalogueOptions(true, true);
    options.customers = true;
    QMap<QString, QStringList> shops;
    for (const bool gateway : {true, false}) {
        SCOPED_TRACE(gateway ? "gateway" : "direct");
        if (gateway) {
            useGateway();
        } else {
            switchShopDatabase("direct");
            useDirect();
        }
        ctx->log.clear();
        runOnce(options);
        EXPECT_EQ(run->summary().totalFailed(), 0)
            << ctx->errorList.lines().join('\n').toStdString();
        const ReconciliationResult& r = run->reconciliation();
        ASSERT_TRUE(r.ran) << r.skipped.toStdString();
        EXPECT_FALSE(r.differences()) << r.reportLines().join('\n').toStdString();
        // The two units too long once converted are cut, counted and named; the rows are written.
        EXPECT_EQ(run->summary()[TransferKind::Articles].cut, 2);
        QStringList cuts;
        for (const LogEntry& e : ctx->log.entries()) {
            if (e.text.startsWith("Text für artikel.einheit auf 20 Zeichen gekürzt"))
                cuts.append(e.text);
        }
        EXPECT_EQ(cuts.size(), 2) << cuts.join('\n').toStdString();
        EXPECT_EQ(shopValue("SELECT COUNT(*) FROM artikel").toInt(), 3);
        shops[gateway ? "gateway" : "direct"] =
            dump("artikel", "zaehler") + dump("adressen", "adresse");
    }
    EXPECT_EQ(shops["gateway"], shops["direct"]);
    EXPECT_EQ(shopValue("SELECT name FROM adressen WHERE adresse=4711").toString(),
              "D&acute;Angelo ''Zur Post''");

    const auto value = [this](const char* column, int key) {
        return shopValue(QStringLiteral("SELECT %1 FROM artikel WHERE zaehler=%2")
                             .arg(QLatin1String(column))
                             .arg(key))
            .toString();
    };
    EXPECT_EQ(value("bezeichnung", 1), "Caf&acute;e ''Kaiser'' O'Brien");
    EXPECT_EQ(value("einheit", 1), "Packung ''XL'' (groß");
    EXPECT_EQ(value("einheit", 3), "Stück&acute;&acute;");
    EXPECT_EQ(value("langtext", 1),
              "Lang&acute;text\nnur LF\rnur CR<br>CR LF " + QString(1500, u'x') + " Ende&acute;");
    EXPECT_EQ(value("bezeichnung", 2), "kurz&acute;\nLF\rCR");
    // An empty yes/no field is "no", as the yes/no rule has it.
    EXPECT_EQ(value("lieferbar", 2), "0");
    EXPECT_EQ(value("lieferbar", 1), "1");
}
