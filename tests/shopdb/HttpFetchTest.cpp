// The shop's HTTP client against a shop that looks far away and, as PHP's server does, closes
// every connection after its answer.

#include "shopdb/HttpFetch.h"
#include "support/LatencyProxy.h"
#include "support/ShopDbTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace {

int counter(const QString& stats, const char* name) {
    const QRegularExpression pattern(QStringLiteral("\\b%1=(\\d+)").arg(QLatin1String(name)));
    return pattern.match(stats).captured(1).toInt();
}

class HttpFetchTest : public ShopDbTest {
protected:
    void SetUp() override {
        ShopDbTest::SetUp();
        if (IsSkipped())
            return;
        m_page = QStringLiteral("probe_%1.php").arg(QCoreApplication::applicationPid());
        QFile file(servers().shopDir + u'/' + m_page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?php echo 'n=' . intval($_GET['n']);");
    }
    void TearDown() override {
        if (!m_page.isEmpty())
            QFile::remove(servers().shopDir + u'/' + m_page);
        ShopDbTest::TearDown();
    }
    QUrl page(const LatencyProxy& proxy, int n) const {
        return QUrl(proxy.httpUrl() + u'/' + m_page + QStringLiteral("?n=%1").arg(n));
    }
    static void expectAnswer(const FetchOutcome& outcome, int n) {
        EXPECT_EQ(outcome.status, FetchOutcome::Ok) << outcome.error.toStdString();
        EXPECT_EQ(outcome.body, "n=" + QByteArray::number(n));
    }

    QString m_page;
};

TEST_F(HttpFetchTest, ConnectionsOpenedAheadCarryRequestsButNeverDeadOnes) {
    LatencyProxy proxy(servers(), 20);
    {
        HttpFetcher fetcher(*ctx);
        // One after the other: each request goes out on the connection the one before opened.
        for (int n = 1; n <= 6; ++n)
            expectAnswer(fetcher.get(page(proxy, n)), n);
        EXPECT_LE(counter(proxy.stats(), "connections"), 6 + 1) << proxy.stats().toStdString();

        // Several at once, each on a connection of its own.
        std::vector<HttpFetcher::Id> ids;
        for (int n = 10; n < 14; ++n)
            ids.push_back(fetcher.start(page(proxy, n), nullptr, true));
        QElapsedTimer waited;
        waited.start();
        while (fetcher.running() > 0 && waited.elapsed() < 10000)
            fetcher.drive(5);
        for (int i = 0; i < 4; ++i)
            expectAnswer(fetcher.take(ids[size_t(i)]), 10 + i);

        // Spares the server has closed, and spares too old to trust, carry nothing.
        proxy.drop();
        QThread::msleep(200); // the proxy closes them right after its answer
        expectAnswer(fetcher.get(page(proxy, 20)), 20);
        QThread::msleep(SpareConnections::kMaxAgeMs + 200);
        const int before = counter(proxy.stats(), "connections");
        expectAnswer(fetcher.get(page(proxy, 21)), 21);
        EXPECT_GE(counter(proxy.stats(), "connections"), before + 2)
            << "the old spare was used: " << proxy.stats().toStdString();
    }
    // The client closes its spares when it goes.
    QElapsedTimer waited;
    waited.start();
    while (counter(proxy.stats(), "open") > 0 && waited.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_EQ(counter(proxy.stats(), "open"), 0) << proxy.stats().toStdString();
}

} // namespace
