/*
 * Test helpers for the FTP upload suites: reading extra server values from an env file, writing
 * and reading local files, and a fixture that builds upload options and lists server folders. The
 * fixture's SetUp must run first; it checks that both temporary folders exist, and options() joins
 * access() with those folders so each test works in its own local tree and manifest folder.
 * listing() goes around the code under test with libcurl, so tests can check the server's own view
 * of a folder, such as file permissions.
 */
#include "ftp/FtpTestSupport.h"

#include <curl/curl.h>

QString serverEnv(const QString& key) {
    // The env file is named by SHOPMOD_TEST_SERVERS_ENV; if it is unset or cannot be opened, every
    // key reads as empty.
    QFile file(qEnvironmentVariable("SHOPMOD_TEST_SERVERS_ENV"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A line matches only in the form KEY='value' with the quote as its last character: for key
    // "K", the line K='abc' gives abc. Lines are split on LF only.
    const QString prefix = key + QStringLiteral("='");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(prefix) && line.endsWith(u'\''))
            return line.mid(prefix.size(), line.size() - prefix.size() - 1);
    }
    return {};
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first, so a path such as "Bilder/Neu/Klein.txt" works in an empty
    // tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT in a void helper ends only this helper; the failure still marks the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void FtpUploadTestBase::SetUp() {
    ServerTest::SetUp();
    // The base SetUp may skip the test when the servers are not there; nothing more is checked
    // then.
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(m_local.isValid());
    ASSERT_TRUE(m_program.isValid());
}

FtpAccess FtpUploadTestBase::access() const {
    FtpAccess a;
    a.host = servers().ftpHost;
    a.port = servers().ftpPort;
    a.user = servers().ftpUser;
    a.password = servers().ftpPassword;
    // Passive is the default here; tests that need Direct mode change the returned options.
    a.mode = FtpConnectionMode::Passive;
    return a;
}

FtpUploadOptions FtpUploadTestBase::options(const QString& target) const {
    FtpUploadOptions o;
    o.access = access();
    o.localFolder = m_local.path();
    o.targetFolder = target;
    // The manifests of changed-only uploads go into the program folder, so they outlive a single
    // FtpUpload object within the test.
    o.manifestFolder = m_program.path();
    return o;
}

namespace {
// libcurl write callback: it appends each chunk to the QByteArray passed as WRITEDATA. Returning
// less than size*count would make curl abort the transfer, so the full count is returned.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}
} // namespace

QStringList FtpUploadTestBase::listing(const QString& folder) const {
    CURL* curl = curl_easy_init();
    QByteArray out;
    // The trailing slash makes curl treat the URL as a folder and send LIST instead of fetching a
    // file.
    const QByteArray url = QStringLiteral("ftp://%1:%2/%3/")
                               .arg(servers().ftpHost)
                               .arg(servers().ftpPort)
                               .arg(folder)
                               .toUtf8();
    const QByteArray user = servers().ftpUser.toUtf8();
    const QByteArray password = servers().ftpPassword.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // EXPECT rather than ASSERT, because this function returns a value; on failure the listing is
    // simply empty.
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    // Server listings end lines with CRLF; empty parts are dropped, so an empty folder gives an
    // empty list.
    return QString::fromUtf8(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
