// What a run could not finish reaches its report: the reason it was ended, statements whose
// answer never came, texts cut to their column.

#include "transfer/trust/RunReport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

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
    const QJsonArray unknown = json.value("outcome_unknown").toArray();
    ASSERT_EQ(unknown.size(), 2);
    EXPECT_EQ(unknown[1].toObject().value("kind").toString(), "articles");
    EXPECT_EQ(unknown[1].toObject().value("statement").toString(), "UPDATE artikel SET preis=2");
    const QJsonObject kind = json.value("kinds").toArray().first().toObject();
    EXPECT_EQ(kind.value("unknown").toInt(), 2);
    EXPECT_EQ(kind.value("cut").toInt(), 1);

    const QString text = report.textLines().join(u'\n');
    EXPECT_TRUE(text.contains("Der Lauf wurde beendet: Der Shop antwortet nicht"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("Ausgang unbekannt 2, Texte gekürzt 1")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Ausgang unbekannt: UPDATE artikel SET preis=1")) << qPrintable(text);
}
