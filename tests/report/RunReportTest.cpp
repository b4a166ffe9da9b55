// What a run could not finish reaches its report: the reason it was ended, statements whose
// answer never came, texts cut to their column; and the names a person reads in it.

#include "transfer/trust/RunReport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

// A run ended because the shop no longer answered, with three articles read, one text cut and two
// statements whose outcome is unknown. This summary must give exit status 2.
TEST(RunReportContent, EndedRunsUnknownOutcomesAndCutTexts) {
    RunSummary summary;
    summary.schemaChecked = true;
    summary.unreachable = QStringLiteral("Der Shop antwortet nicht (3 Zeitüberschreitungen)");
    summary[TransferKind::Articles].read = 3;
    summary[TransferKind::Articles].cut = 1;
    summary.addUnknown(TransferKind::Articles, QStringLiteral("UPDATE artikel SET preis=1"));
    summary.addUnknown(TransferKind::Articles, QStringLiteral("UPDATE artikel SET preis=2"));
    const RunReport report(summary);
    EXPECT_EQ(report.exitStatus(), 2);

    const QJsonObject json = report.toJson();
    EXPECT_EQ(json.value("unreachable").toString(), summary.unreachable);
    // Unknown statements keep the order in which they were added: index 1 is the second one.
    const QJsonArray unknown = json.value("outcome_unknown").toArray();
    ASSERT_EQ(unknown.size(), 2);
    EXPECT_EQ(unknown[1].toObject().value("kind").toString(), "articles");
    EXPECT_EQ(unknown[1].toObject().value("statement").toString(), "UPDATE artikel SET preis=2");
    // The first entry of kinds carries the article counts: unknown 2 from the two additions, and
    // cut 1.
    const QJsonObject kind = json.value("kinds").toArray().first().toObject();
    EXPECT_EQ(kind.value("unknown").toInt(), 2);
    EXPECT_EQ(kind.value("cut").toInt(), 1);

    // The text gives the reason the run was ended, the counts in the kind's line, and each unknown
    // statement on a line of its own.
    const QString text = report.textLines().join(u'\n');
    EXPECT_TRUE(text.contains("Der Lauf wurde beendet: Der Shop antwortet nicht"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Ausgang unbekannt 2, Texte gekürzt 1")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Ausgang unbekannt: UPDATE artikel SET preis=1")) << qPrintable(text);
}

// A person reads every kind by its German caption; the JSON report keeps its stable keys.
TEST(RunReportContent, KindsByTheirGermanCaptions) {
    RunSummary summary;
    summary.schemaChecked = true;
    // Every kind reads one row, so each kind gets a line of its own. Countries and customers are
    // marked as steps without transfer.
    for (int i = 0; i < TransferKindCount; ++i)
        summary[TransferKind(i)].read = 1;
    summary.skippedSteps = {TransferKind::Countries, TransferKind::Customers};
    const QString dataError =
        QStringLiteral("Datenfehler: Artikel T-00151: kein Umsatzsteuersatz zum Schlüssel 9");
    // Three removed articles and one failure that is a data error, whose message must follow the
    // article line.
    summary[TransferKind::Articles].removed = 3;
    summary[TransferKind::Articles].stepErrors = 1;
    summary[TransferKind::Articles].dataErrors = 1;
    summary.addError(TransferKind::Articles, dataError);
    summary[TransferKind::Customers].sentForRemoval = 21;
    const RunReport report(summary);

    // Checks both the report text and the summary's log lines. Each must have exactly one line
    // starting with the caption and the counts, and no line may show the JSON key followed by a
    // colon.
    const QStringList lines = report.textLines();
    const QStringList logLines = summary.reportLines();
    QSet<QString> captions;
    for (int i = 0; i < TransferKindCount; ++i) {
        const TransferKind kind = TransferKind(i);
        const QString caption = TransferKindCaption(kind);
        const QString key = TransferKindKey(kind);
        SCOPED_TRACE(key.toStdString());
        captions.insert(caption);
        // Looking up the key must return the same caption, so key and caption map both ways.
        EXPECT_EQ(TransferKindCaptionOfKey(key), caption);
        EXPECT_EQ(lines
                      .filter(QRegularExpression('^' + QRegularExpression::escape(caption) +
                                                 ": gelesen 1, eingefügt 0"))
                      .size(),
                  1);
        EXPECT_EQ(logLines
                      .filter(QRegularExpression('^' + QRegularExpression::escape(caption) +
                                                 ": gelesen 1, eingefügt 0"))
                      .size(),
                  1);
        for (const QString& text : lines + logLines)
            EXPECT_FALSE(text.contains(key + u':')) << text.toStdString();
    }
    EXPECT_EQ(captions.size(), TransferKindCount) << "every kind has a caption of its own";
    EXPECT_EQ(TransferKindCaptionOfKey("addresses"), "Adressen");

    const QString text = lines.join(u'\n');
    // Skipped steps appear in the order given, one line each.
    EXPECT_TRUE(text.contains("Schritt ohne Übertragung: Länder\n"
                              "Schritt ohne Übertragung: Kunden\n"))
        << qPrintable(text);
    // The message of the data error follows the article line on an indented line; the duration is
    // 0 ms because nothing ran.
    EXPECT_TRUE(text.contains("Artikel: gelesen 1, eingefügt 0, geändert 0, gelöscht 3, "
                              "übersprungen 0, fehlgeschlagen 1, 0 ms, davon Datenfehler 1\n  " +
                              dataError))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Kunden: gelesen 1, eingefügt 0, geändert 0, gelöscht 0, "
                              "übersprungen 0, fehlgeschlagen 0, 0 ms, zum Löschen gesendet 21"))
        << qPrintable(text);
    // The single failure is the data error, so no system-error count is shown.
    EXPECT_FALSE(text.contains("Systemfehler")) << qPrintable(text);

    const QJsonObject json = report.toJson();
    // The JSON keeps the keys: skipped steps and per-kind counts use the stable names, not the
    // captions.
    EXPECT_EQ(json.value("skipped_steps").toArray(), QJsonArray({"countries", "customers"}));
    QStringList keys;
    for (const QJsonValue& kind : json.value("kinds").toArray()) {
        const QJsonObject k = kind.toObject();
        keys.append(k.value("kind").toString());
        if (k.value("kind") == "articles") {
            EXPECT_EQ(k.value("removed").toInt(), 3);
            EXPECT_EQ(k.value("data_errors").toInt(), 1);
        }
        if (k.value("kind") == "customers") {
            EXPECT_EQ(k.value("sent_for_removal").toInt(), 21);
        }
    }
    // All kinds are listed in the JSON, including the two kinds for address changes and newsletter
    // exclusions.
    EXPECT_EQ(keys.size(), TransferKindCount);
    EXPECT_TRUE(keys.contains("address_changes"));
    EXPECT_TRUE(keys.contains("newsletter_excluded"));

    // The dry run's preview names its kinds the same way.
    DryRunRecord record;
    // A single recorded customer statement: the preview takes its counts from the summary and
    // counts the recorded statements per kind, giving "(1 Anweisungen)".
    record.shop.append({"customers", "remove", "DELETE FROM adressen WHERE adresse IN (1)",
                        "DELETE FROM adressen WHERE adresse IN (1)"});
    const QStringList preview = DryRunPreview(summary, record);
    EXPECT_TRUE(preview.contains(
        "Kunden: würde einfügen 0, ändern 0, zum Löschen senden 21 (1 Anweisungen)"))
        << qPrintable(preview.join(u'\n'));
    // The dry-run JSON lists kinds starting with countries, even though that step was skipped.
    EXPECT_EQ(DryRunJson(summary, record)["kinds"].toArray().first()["kind"].toString(),
              "countries");
}
