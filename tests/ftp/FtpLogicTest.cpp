// FTP logic that needs no server: proxy handshakes, replies, settings, names and the record
// of sent files.

#include "ftp/FtpClient.h"
#include "ftp/FtpManifest.h"
#include "ftp/FtpSettings.h"
#include "ftp/FtpUpload.h"

#include "core/AppContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// PlanProxyLogin turns the proxy settings plus the target host, port, user and password into two
// things: the commands sent to the proxy first, and the user and password sent after them.
TEST(FtpProxyTest, EachTypeHasItsHandshake) {
    struct Case {
        FtpProxyType type;
        QString proxyUser;
        QList<QByteArray> commands;
        QString user;
        QString password;
    };
    // A proxy user adds USER and PASS commands for UserSite, Site, Open and Transparent. UserSite
    // and UserPass fold the target host and port into the user name, and UserPass also appends the
    // proxy user and password after '@'. Pipe sends nothing extra.
    const QList<Case> cases = {
        {FtpProxyType::Pipe, "pu", {}, "hans", "pw"},
        {FtpProxyType::UserSite, "", {}, "hans@shop.de:2100", "pw"},
        {FtpProxyType::UserSite, "pu", {"USER pu", "PASS pp"}, "hans@shop.de:2100", "pw"},
        {FtpProxyType::Site, "", {"SITE shop.de:2100"}, "hans", "pw"},
        {FtpProxyType::Site, "pu", {"USER pu", "PASS pp", "SITE shop.de:2100"}, "hans", "pw"},
        {FtpProxyType::Open, "pu", {"USER pu", "PASS pp", "OPEN shop.de:2100"}, "hans", "pw"},
        {FtpProxyType::UserPass, "pu", {}, "hans@pu@shop.de:2100", "pw@pp"},
        {FtpProxyType::UserPass, "", {}, "hans@shop.de:2100", "pw"},
        {FtpProxyType::Transparent, "pu", {"USER pu", "PASS pp"}, "hans", "pw"},
        {FtpProxyType::Transparent, "", {}, "hans", "pw"},
    };
    for (const Case& c : cases) {
        // Every row uses the same proxy password pp and the same target, so only the type and the
        // proxy user vary.
        const FtpProxyLogin login = PlanProxyLogin({c.type, "proxy", 2121, c.proxyUser, "pp"},
                                                   "shop.de", 2100, "hans", "pw");
        EXPECT_EQ(login.commands, c.commands) << int(c.type);
        EXPECT_EQ(login.user, c.user) << int(c.type);
        EXPECT_EQ(login.password, c.password) << int(c.type);
    }
    // Port 21 is not named.
    EXPECT_EQ(
        PlanProxyLogin({FtpProxyType::Open, "p", 21, {}, {}}, "shop.de", 21, "u", "p").commands,
        QList<QByteArray>{"OPEN shop.de"});
}

TEST(FtpProxyTest, ListTextsAndIndexes) {
    // The name list has exactly one entry per type, so list indexes map onto types: index 3 is
    // Open, and out-of-range indexes such as 6 and -1 fall back to Pipe.
    EXPECT_EQ(FtpProxyTypeNames().size(), FtpProxyTypeCount);
    EXPECT_EQ(FtpProxyTypeNames()[3], "Proxy Open (cmOpen)");
    EXPECT_EQ(FtpProxyTypeFromIndex(3), FtpProxyType::Open);
    EXPECT_EQ(FtpProxyTypeFromIndex(6), FtpProxyType::Pipe);
    EXPECT_EQ(FtpProxyTypeFromIndex(-1), FtpProxyType::Pipe);
}

TEST(FtpProxyTest, RepliesAreSplitAndMultiLineRepliesJoined) {
    // A code followed by '-' starts a multi-line reply, which ends at the line with the same code
    // and a space. A final line without a line ending stays in the buffer.
    QByteArray buffer = "220-Willkommen\r\n220-zweite\r\n220 fertig\r\n331 Passwort\r\n230 ok";
    const QList<FtpReply> replies = TakeFtpReplies(buffer);
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].code, 220);
    // Joined lines keep their codes and are separated by a bare newline.
    EXPECT_EQ(replies[0].text, "220-Willkommen\n220-zweite\n220 fertig");
    EXPECT_EQ(replies[1].code, 331);
    EXPECT_EQ(buffer, "230 ok");
    // A bare LF also ends a line, so appending one completes the pending reply and empties the
    // buffer.
    buffer += "\n";
    EXPECT_EQ(TakeFtpReplies(buffer).value(0).code, 230);
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(FtpProxyTest, RepliesReadTheSameHoweverTheBytesArrive) {
    // A long multi-line reply: each byte is looked at once, so even byte by byte is quick.
    QByteArray text = "220-Anfang\r\n";
    // Forty thousand continuation lines with non-ASCII text make a reader that rescans from the
    // start noticeably slow.
    for (int i = 0; i < 40000; ++i)
        text += "220-Zeile " + QByteArray::number(i) + " einer langen Begrüßung\r\n";
    text += "220 Ende\r\n331 Passwort\r\n";
    // Every chunk size, from one byte to the whole text, must give the same two replies.
    for (const int chunk : {1, 7, 4096, int(text.size())}) {
        SCOPED_TRACE(chunk);
        FtpReplyReader reader;
        QList<FtpReply> replies;
        for (qsizetype at = 0; at < text.size(); at += chunk) {
            reader.append(text.constData() + at, qMin<qsizetype>(chunk, text.size() - at));
            // take() runs after every append, so the reader must hold a reply split across chunks
            // until its last line arrives.
            replies += reader.take();
        }
        ASSERT_EQ(replies.size(), 2);
        EXPECT_EQ(replies[0].code, 220);
        // There are 40001 newlines: one after the first line, one after each of the 40000 middle
        // lines and none after the last.
        EXPECT_EQ(replies[0].text.count(u'\n'), 40001);
        EXPECT_TRUE(replies[0].text.endsWith("\n220 Ende"));
        EXPECT_EQ(replies[1].text, "331 Passwort");
        // A pending() of zero shows that nothing was left over after the final reply.
        EXPECT_EQ(reader.pending(), 0);
    }
}

namespace {

// A TCP socket bound to address:port (0: any port), or -1.
int boundSocket(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    // When bind fails, the socket is closed and -1 is returned, so callers test for a negative
    // result.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int localPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

bool connectTo(int fd, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// What arrives on fd until want bytes came, the peer closed or five seconds passed.
QByteArray receive(int fd, qsizetype want) {
    QByteArray received;
    char chunk[64];
    pollfd p{fd, POLLIN, 0};
    // poll waits up to five seconds for each chunk; a timeout, an error or a closed peer ends the
    // loop with whatever has arrived.
    while (received.size() < want && ::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        received.append(chunk, n);
    }
    return received;
}

} // namespace

TEST(FtpProxyTest, OnlyTheClientsOwnSocketGetsTheSession) {
    // A proxy that greets and echoes one line.
    const int server = boundSocket("127.0.0.1", 0);
    ASSERT_GE(server, 0);
    ASSERT_EQ(::listen(server, 1), 0);
    // The thread accepts one connection, sends the 18-byte greeting, then writes back whatever its
    // first recv returned.
    std::thread proxy([server] {
        const int c = ::accept(server, nullptr, nullptr);
        (void)!::write(c, "220 Proxy bereit\r\n", 18);
        char echo[64];
        const ssize_t n = ::recv(c, echo, sizeof echo, 0);
        if (n > 0)
            (void)!::write(c, echo, size_t(n));
        ::close(c);
    });
    FtpProxyTunnel tunnel;
    // The tunnel connects to the proxy and opens a local port of its own for the client.
    ASSERT_TRUE(tunnel.open("127.0.0.1", localPort(server), {}, 5000))
        << tunnel.errorText().toStdString();
    const int client = boundSocket("127.0.0.1", 0);
    ASSERT_GE(client, 0);
    // The client socket is bound before it connects, so its source port is known and can be
    // registered with expectClient.
    tunnel.expectClient(localPort(client));

    // Another local program with the same port number on another loopback address.
    const int other = boundSocket("127.0.0.2", localPort(client));
    ASSERT_GE(other, 0);
    ASSERT_TRUE(connectTo(other, tunnel.clientPort()));
    EXPECT_EQ(receive(other, 18), QByteArray());
    ::close(other);

    // Only the registered socket gets the greeting and its echoed NOOP, 18 plus 6 bytes.
    ASSERT_TRUE(connectTo(client, tunnel.clientPort()));
    (void)!::write(client, "NOOP\r\n", 6);
    EXPECT_EQ(receive(client, 24), "220 Proxy bereit\r\nNOOP\r\n");
    ::close(client);
    // join waits until the proxy thread has closed its connection.
    proxy.join();
    tunnel.close();
    ::close(server);
}

TEST(FtpProxyTest, ProxyCredentialsWithTlsNeedAConfirmation) {
    // A refusal comes only in proxy mode with TLS, when a proxy user or password is set and the
    // clear-text login was not confirmed.
    const struct {
        FtpConnectionMode mode;
        bool tls;
        QString proxyUser;
        QString proxyPassword;
        bool confirmed;
        bool refused;
    } cases[] = {
        {FtpConnectionMode::Proxy, true, "pu", "pp", false, true},
        {FtpConnectionMode::Proxy, true, "", "pp", false, true},
        {FtpConnectionMode::Proxy, true, "pu", "pp", true, false},
        {FtpConnectionMode::Proxy, true, "", "", false, false},
        {FtpConnectionMode::Proxy, false, "pu", "pp", false, false},
        {FtpConnectionMode::Passive, true, "pu", "pp", false, false},
    };
    for (const auto& c : cases) {
        FtpAccess a;
        a.mode = c.mode;
        a.tls = c.tls;
        a.proxy.user = c.proxyUser;
        a.proxy.password = c.proxyPassword;
        a.proxyLoginInClear = c.confirmed;
        EXPECT_EQ(ProxyLoginInClearRefused(a), c.refused)
            << int(c.mode) << c.tls << c.proxyUser.toStdString() << c.confirmed;
    }
}

TEST(FtpSettingsTest, TargetFolderIsCutBeforeTheFolderWords) {
    // CutTargetFolder cuts the path before a folder word such as abilder, config or images. A path
    // that starts with one becomes empty.
    const QList<QPair<QString, QString>> cases = {
        {"shop/abilder", "shop"},
        {"shop/config", "shop"},
        {"www/shop/images/x", "www/shop"},
        {"abilder", ""},
        {"shop", "shop"},
        {"", ""},
        {"shop/config/abilder", "shop/config"}, // "abilder" is tested first
        {"shop/Config", "shop/Config"},         // the words match with their case
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CutTargetFolder(in), out) << in.toStdString();
}

TEST(FtpSettingsTest, FormIsStoredTrimmedWithModeAndListIndex) {
    // Each text field carries spaces, so the test shows that StoreFtpForm trims them.
    FtpForm form;
    form.mode = FtpConnectionMode::Proxy;
    form.host = " ftp.shop.de ";
    form.user = " hans ";
    form.password = " geheim ";
    form.port = " 21 ";
    form.proxyHost = " proxy ";
    form.proxyPort = " 2121 ";
    form.proxyType = 3;
    form.folder = "shop/abilder";
    ShopSettings s;
    StoreFtpForm(s, form);
    // Proxy mode is stored as FTP_Art 2; further down, Passive gives 1 and Direct gives 0.
    EXPECT_EQ(s.FTP_Art, 2);
    EXPECT_EQ(s.FTP_Host, "ftp.shop.de");
    EXPECT_EQ(s.FTP_Username, "hans");
    EXPECT_EQ(s.FTP_Password, "geheim");
    // The list index is stored as text, and the folder is cut the way CutTargetFolder cuts it.
    EXPECT_EQ(s.FTP_Proxy_Type, "3");
    EXPECT_EQ(s.FTP_Proxy_Port, "2121");
    EXPECT_EQ(s.FTP_Dir, "shop");

    // Reading back restores the mode and the list index; FtpAccessFromForm then maps index 3 to
    // Open and turns the port texts into numbers.
    const FtpForm back = FtpFormFromSettings(s, {});
    EXPECT_EQ(back.mode, FtpConnectionMode::Proxy);
    EXPECT_EQ(back.proxyType, 3);
    const FtpAccess a = FtpAccessFromForm(back);
    EXPECT_EQ(a.proxy.type, FtpProxyType::Open);
    EXPECT_EQ(a.proxy.port, 2121);
    EXPECT_EQ(a.port, 21);

    form.mode = FtpConnectionMode::Passive;
    StoreFtpForm(s, form);
    EXPECT_EQ(s.FTP_Art, 1);
    form.mode = FtpConnectionMode::Direct;
    StoreFtpForm(s, form);
    EXPECT_EQ(s.FTP_Art, 0);
}

TEST(FtpSettingsTest, CompleteFormNeedsHostUserAndPassword) {
    FtpForm form;
    form.host = "h";
    form.user = "u";
    // A password made only of spaces counts as missing, so the fields are checked after trimming.
    form.password = " ";
    EXPECT_FALSE(FtpFormComplete(form));
    form.password = "p";
    EXPECT_TRUE(FtpFormComplete(form));
}

TEST(FtpSettingsTest, ConfigModeIsOctalOrTheDefault) {
    // A valid octal text comes back trimmed, with any leading zero kept; anything else gives 644.
    EXPECT_EQ(ValidConfigMode("640"), "640");
    EXPECT_EQ(ValidConfigMode(" 0600 "), "0600");
    EXPECT_EQ(ValidConfigMode("777; rm"), "644");
    EXPECT_EQ(ValidConfigMode("0664"), "0664");
    // Writable for everyone, setuid, setgid or sticky: the default instead.
    for (const char* refused : {"777", "666", "646", "0602", "7777", "4644", "2640", "1644"})
        EXPECT_EQ(ValidConfigMode(refused), "644") << refused;
    // 8 is not an octal digit, and an empty text holds no mode.
    EXPECT_EQ(ValidConfigMode("68"), "644");
    EXPECT_EQ(ValidConfigMode(""), "644");
}

TEST(FtpSettingsTest, ExtraSettingsLiveInTheSettingsFile) {
    // The settings file goes into the temporary directory, so the test never touches a real one.
    QTemporaryDir dir;
    AppContext app;
    app.folders.ProgramDir = dir.path() + u'/';
    // With no saved file, the config mode defaults to 644.
    EXPECT_EQ(LoadFtpExtraSettings(app).configMode, "644");
    FtpExtraSettings extra;
    extra.tls = true;
    extra.fingerprint = "AB:CD";
    extra.changedOnly = true;
    extra.configMode = "600";
    extra.proxyLoginInClear = true;
    ASSERT_TRUE(SaveFtpExtraSettings(app, extra));
    const FtpExtraSettings back = LoadFtpExtraSettings(app);
    EXPECT_TRUE(back.tls);
    EXPECT_EQ(back.fingerprint, "AB:CD");
    EXPECT_TRUE(back.changedOnly);
    EXPECT_EQ(back.configMode, "600");
    EXPECT_TRUE(back.proxyLoginInClear);
    FtpForm form;
    form.extra = back;
    // The confirmation that was read back must reach the access settings built from the form.
    EXPECT_TRUE(FtpAccessFromForm(form).proxyLoginInClear);
    // The saved file must grant no permissions to group or others; 0x0077 covers exactly those
    // bits.
    EXPECT_EQ(QFile(dir.filePath("ShopMod.ini")).permissions() & 0x0077, 0);
}

TEST(FtpSettingsTest, EntryPointsNameTheirFolders) {
    // Shop uses both folders as given. Pictures and Config drop a trailing slash and append
    // abilder or config, and an empty server folder gives /config.
    const FtpEntryTarget shop = FtpEntryTargetFor(FtpEntry::Shop, "shop", "www/shop");
    EXPECT_EQ(shop.windowCaption, "Shopeinrichtung via FTP");
    EXPECT_EQ(shop.localFolder, "shop");
    EXPECT_EQ(shop.serverFolder, "www/shop");
    const FtpEntryTarget pictures = FtpEntryTargetFor(FtpEntry::Pictures, "shop/", "www/shop/");
    EXPECT_EQ(pictures.windowCaption, "Bilder im Shop ergänzen");
    EXPECT_EQ(pictures.localFolder, "shop/abilder");
    EXPECT_EQ(pictures.serverFolder, "www/shop/abilder");
    const FtpEntryTarget config = FtpEntryTargetFor(FtpEntry::Config, "shop", "");
    EXPECT_EQ(config.windowCaption, "Einstellungen übertragen");
    EXPECT_EQ(config.localFolder, "shop/config");
    EXPECT_EQ(config.serverFolder, "/config");
}

TEST(FtpNamesTest, NamesAndTransferTypes) {
    // Spaces and capitals are allowed; two dots anywhere, a slash, a carriage return and DEL are
    // not.
    EXPECT_TRUE(FtpNameAllowed("Bild 1.JPG"));
    EXPECT_FALSE(FtpNameAllowed(".."));
    EXPECT_FALSE(FtpNameAllowed("a..b"));
    EXPECT_FALSE(FtpNameAllowed("a/b"));
    EXPECT_FALSE(FtpNameAllowed(QStringLiteral("a\rb")));
    EXPECT_FALSE(FtpNameAllowed(QStringLiteral("a\x7f")));
    // Text extensions such as txt and pl, in either case, go as ASCII; others, php included, go as
    // binary Image.
    EXPECT_EQ(FtpTransferType("readme.txt"), FtpClient::TransferType::Ascii);
    EXPECT_EQ(FtpTransferType("SCRIPT.PL"), FtpClient::TransferType::Ascii);
    EXPECT_EQ(FtpTransferType("logo.gif"), FtpClient::TransferType::Image);
    EXPECT_EQ(FtpTransferType("index.php"), FtpClient::TransferType::Image);
}

TEST(FtpClientTest, FingerprintsAreNormalised) {
    // A SHA-256 fingerprint is 64 hex digits. Upper case and colon-separated pairs normalise to
    // plain lower case, and a wrong length or non-hex letters give an empty text.
    const QString hex(64, u'a');
    EXPECT_EQ(NormalizeFingerprint(hex.toUpper()), hex);
    QString colons;
    for (int i = 0; i < 32; ++i)
        colons += (i ? ":" : "") + QStringLiteral("AA");
    EXPECT_EQ(NormalizeFingerprint(colons), hex);
    EXPECT_EQ(NormalizeFingerprint("AB:CD"), "");
    EXPECT_EQ(NormalizeFingerprint(QString(64, u'g')), "");
}

TEST(FtpManifestTest, RecordsSentFilesAndSurvivesReopening) {
    QTemporaryDir dir;
    // The record path ignores the case of the host and spaces around the folder, but it differs
    // for each folder.
    const QString path = FtpManifest::pathFor(dir.path(), "Host", 21, "u", "shop");
    EXPECT_EQ(path, FtpManifest::pathFor(dir.path(), "host", 21, "u", " shop "));
    EXPECT_NE(path, FtpManifest::pathFor(dir.path(), "host", 21, "u", "shop/abilder"));
    FtpManifest m;
    ASSERT_TRUE(m.open(path, "test"));
    const QByteArray hash(64, 'a');
    // unchanged is true only when the recorded size and hash both match.
    EXPECT_FALSE(m.unchanged("a.gif", 3, hash));
    ASSERT_TRUE(m.record("a.gif", 3, hash));
    ASSERT_TRUE(m.record("sub/b.gif", 4, hash));
    ASSERT_TRUE(m.record("a.gif", 5, hash)); // sent again after a change
    FtpManifest again;
    ASSERT_TRUE(again.open(path, "test")); // the appended lines, before compacting
    // When the lines are read back, the later record for a.gif wins over the first.
    EXPECT_TRUE(again.unchanged("a.gif", 5, hash));
    EXPECT_FALSE(again.unchanged("a.gif", 3, hash));
    EXPECT_TRUE(again.unchanged("sub/b.gif", 4, hash));
    EXPECT_FALSE(again.unchanged("sub/b.gif", 4, QByteArray(64, 'b')));
    // compact rewrites the file with one line per name, so two entries remain.
    ASSERT_TRUE(m.compact());
    FtpManifest compacted;
    ASSERT_TRUE(compacted.open(path, "test"));
    EXPECT_EQ(compacted.size(), 2);
    EXPECT_TRUE(compacted.unchanged("a.gif", 5, hash));
}

} // namespace
