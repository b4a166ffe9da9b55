/*
 * Tests the settings module: folder derivation, loading and saving the ini file, registry-backed
 * values, file helpers and the private scratch folder. The fixture points SHOPMOD_HOME at a fresh
 * temporary folder and builds an AppContext whose registry file lives there. It then calls
 * InitFolders, so each test starts with folder paths derived from that folder. Several tests write
 * raw bytes with writeIni and read back with iniText, which decodes whichever encoding the save
 * chose.
 */
#include "core/Settings.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // SHOPMOD_HOME must be set before InitFolders, which derives ProgramDir from it, as
    // FoldersAndDefaults checks.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("SHOPMOD_HOME", dir.path().toUtf8());
        ctx = std::make_unique<AppContext>(dir.filePath("registry.ini"));
        InitFolders(*ctx);
    }
    // Unset so later tests do not inherit this test's program folder.
    void TearDown() override { qunsetenv("SHOPMOD_HOME"); }

    void writeIni(const QByteArray& bytes) {
        QFile f(SettingsFilePath(*ctx));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // decodeText picks UTF-8 or Windows-1252 by itself, so the comparisons hold whichever encoding
    // SaveSettings wrote.
    QString iniText() {
        QFile f(SettingsFilePath(*ctx));
        f.open(QIODevice::ReadOnly);
        return TextEncoding::decodeText(f.readAll());
    }

    QTemporaryDir dir;
    std::unique_ptr<AppContext> ctx;
};

} // namespace

// Every folder ends in "/". The scratch folder is named after the effective uid, and lstat checks
// the folder itself, not a link target, for mode 0700 and ownership.
TEST_F(SettingsTest, FoldersAndDefaults) {
    const Folders& f = ctx->folders;
    EXPECT_EQ(f.ProgramDir, QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(f.ShopDir, f.ProgramDir + "shop/");
    EXPECT_EQ(f.PictureDir, f.ProgramDir + "shop/abilder/");
    EXPECT_EQ(f.PictureWebDir, "abilder/");
    EXPECT_TRUE(f.TempDir.endsWith(QStringLiteral("/ShopMod-%1/").arg(geteuid())));
    EXPECT_TRUE(QFileInfo(f.TempDir).isDir());
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(f.TempDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(f.NumberFormat, "#,###,###,##0.00");
    EXPECT_EQ(f.PageSize, 30);
    // The first-page clause matches PageSize 30: offset 0, 30 rows.
    EXPECT_EQ(f.FirstPageLimit, "LIMIT 0,30");
    EXPECT_EQ(SettingsFilePath(*ctx), f.ProgramDir + "ShopMod.ini");
}

// The program number comes from the registry before any ini file exists. The first save then
// writes every key, blank or default, in a fixed order.
TEST_F(SettingsTest, FirstStartWritesCompleteFileInTableOrder) {
    WriteSetting(*ctx, "Programm", "Nummer", "2");
    ReadStartProgramNumber(*ctx);
    // A missing settings file is not an error; the defaults stay.
    ASSERT_TRUE(LoadSettings(*ctx)); // no file yet: defaults stay
    EXPECT_EQ(ctx->settings.ProgramNumber, 2);
    EXPECT_EQ(ctx->settings.FTP_Port, "21");
    EXPECT_EQ(ctx->settings.Assi_Zeige, 1);
    ASSERT_TRUE(SaveSettings(*ctx));
    const QString expected =
        "[Allgemeine_Einstellung]\nKomma1=2\nQVT_Programm=2\nAktiv_Mandant=0\nSQL_Server=\n"
        "SQL_HTTP=\nSQL_Host=\nSQL_User=\nSQL_Pass=\nSQL_Data=\nSQL_Global=\nFTP_Art=1\n"
        "FTP_Host=\nFTP_Username=\nFTP_Password=\nFTP_Port=21\nFTP_Dir=\nFTP_Proxy_Host=\n"
        "FTP_Proxy_UserName=\nFTP_Proxy_Password=\nFTP_Proxy_Port=\nFTP_Proxy_Type=\n"
        "OrderMail=\nShop_Type=0\nInspectorBar1=3\nIB_Ass=0\nAssi_Frage=0\nAssi_Zeige=1\n"
        "SHOPASSI_0_0=0\nSHOPASSI_0_1=0\nSHOPASSI_0_2=0\nSHOPASSI_0_3=0\nSHOPASSI_0_4=0\n"
        "SHOPASSI_1_0=0\nSHOPASSI_1_1=0\nSHOPASSI_1_2=0\n";
    // The comparison is exact: a new, all-ASCII file gets LF line ends and no BOM.
    EXPECT_EQ(iniText(), expected);
    // Passwords live in this file: owner only.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFilePath(*ctx)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A single-byte file with CRLF line ends. SQL_Host is empty and FTP_Port holds only spaces, which
// exercises the rule that blank values are ignored.
TEST_F(SettingsTest, WindowsFileWithUmlautsBlankKeysAndMissingAssistantItem) {
    writeIni("[Allgemeine_Einstellung]\r\nSQL_Server=HTML-Verbindung\r\n"
             "SQL_HTTP=http://www.m\xFC"
             "ller-shop.de\r\nSQL_Host=\r\nFTP_Port=  \r\n"
             "SQL_Pass=g\xE4heim\xDF\r\nAktiv_Mandant=4\r\nShop_Type=5\r\nInspectorBar1=1\r\n"
             "SHOPASSI_0_2=1\r\nSHOPASSI_0_4=1\r\nSHOPASSI_1_0=1\r\n"
             "[Andere]\r\nBleibt=ja\r\n");
    // Preset values show that blank keys and a missing assistant item leave what was already in
    // memory.
    ctx->settings.SQL_Host = "vorher";
    ctx->settings.AssistantMarks[0][3] = 1;
    ASSERT_TRUE(LoadSettings(*ctx));
    const ShopSettings& s = ctx->settings;
    EXPECT_EQ(s.SQL_Server, "HTML-Verbindung");
    EXPECT_EQ(s.SQL_HTTP, QString::fromUtf8("http://www.müller-shop.de"));
    EXPECT_EQ(s.SQL_Pass, QString::fromUtf8("gäheimß"));
    EXPECT_EQ(s.SQL_Host, "vorher"); // blank value keeps what was in force
    // A value of only spaces counts as blank, so the default port 21 stays.
    EXPECT_EQ(s.FTP_Port, "21");
    EXPECT_EQ(s.ActiveClient, 4);
    EXPECT_EQ(s.ShopType, 5);
    EXPECT_EQ(s.InspectorBar1, 1);
    EXPECT_EQ(s.IB_Ass, 0);
    // Items 2 and 4 come from the file; item 3 keeps the 1 preset before the load.
    EXPECT_EQ(s.AssistantMarks[0], (QList<int>{0, 0, 1, 1, 1})); // item 3 missing: unchanged
    EXPECT_EQ(s.AssistantMarks[1], (QList<int>{1, 0, 0}));

    ASSERT_TRUE(SaveSettings(*ctx));
    QFile f(SettingsFilePath(*ctx));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Still a Windows file: code page and line ends kept, the other section untouched.
    EXPECT_TRUE(bytes.contains("SQL_Pass=g\xE4heim\xDF\r\n"));
    EXPECT_TRUE(bytes.contains("SQL_Host=vorher\r\n"));
    EXPECT_TRUE(bytes.contains("FTP_Port=21\r\n"));
    EXPECT_TRUE(bytes.endsWith("[Andere]\r\nBleibt=ja\r\n"));
    // The file existed with the default mode; the save narrows it to the owner.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SettingsFilePath(*ctx)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The key lookup ignores case, so "zahl" finds "Zahl". "1.234,56" reads as 1234 and the blank
// value keeps it. Text keeps its spaces. Only the "0" case turns the flag false: "no" leaves it
// true, and a missing key leaves it unchanged.
TEST_F(SettingsTest, IniReadRules) {
    const IniFile::KeyValues list = {
        {"Zahl", "1.234,56"}, {"Leer", "  "}, {"Null", "0"}, {"Nein", "no"}, {"Text", " a "}};
    int number = 7;
    ReadIniNumber(list, "zahl", number);
    EXPECT_EQ(number, 1234);
    ReadIniNumber(list, "Leer", number);
    EXPECT_EQ(number, 1234);
    QString text = "x";
    ReadIniText(list, "Fehlt", text);
    EXPECT_EQ(text, "x");
    ReadIniText(list, "Text", text);
    EXPECT_EQ(text, " a ");
    bool flag = true;
    ReadIniFlag(list, "Null", flag);
    EXPECT_FALSE(flag);
    ReadIniFlag(list, "Nein", flag);
    EXPECT_TRUE(flag);
    flag = false;
    ReadIniFlag(list, "Fehlt", flag);
    EXPECT_FALSE(flag);
}

// Stored "0" and "1" are taken as they are. Every other stored value in the table ("2", a space,
// "ja", "-1") yields the given default.
TEST_F(SettingsTest, RegistrySettings) {
    EXPECT_EQ(ReadSetting(*ctx, "SHOP", "WG_COUNT"), "");
    EXPECT_EQ(ReadSettingDefault(*ctx, "SHOP", "WG_COUNT", "1"), "1");
    EXPECT_EQ(ReadSettingFlag(*ctx, "SHOP", "WG_COUNT", 1), 1);
    const struct {
        const char* stored;
        int defaultValue;
        int expected;
    } flags[] = {{"2", 1, 1}, {"0", 1, 0}, {"1", 0, 1}, {" ", 1, 1}, {"ja", 0, 0}, {"-1", 0, 0}};
    for (const auto& c : flags) {
        ASSERT_TRUE(WriteSetting(*ctx, "Sort", "Warengruppe", c.stored));
        EXPECT_EQ(ReadSettingFlag(*ctx, "Sort", "Warengruppe", c.defaultValue), c.expected)
            << c.stored;
    }
    // The flag is stored as "0", and the lookup after it ignores the case of section and key.
    ASSERT_TRUE(WriteSettingFlag(*ctx, "SHOP", "WG_COUNT", false));
    EXPECT_EQ(ReadSetting(*ctx, "shop", "wg_count"), "0");

    // Another process (a second program instance) sees the value through the file.
    Registry other(dir.filePath("registry.ini"));
    // A second Registry on the same file matches the path without regard to case. It lists subkeys
    // in creation order: Sort was written in the loop, before SHOP.
    EXPECT_EQ(
        other.readValue("software\\qvt-software\\dozavezadid\\Einstellungen\\SHOP", "WG_COUNT"),
        "0");
    EXPECT_EQ(other.subKeys("Software\\QVT-Software\\Dozavezadid\\Einstellungen"),
              (QStringList{"Sort", "SHOP"}));
    // Under another base path nothing is stored, so the read is empty again.
    ctx->RegistryBase = "Software\\Andere";
    EXPECT_EQ(ReadSetting(*ctx, "SHOP", "WG_COUNT"), "");
}

TEST_F(SettingsTest, FileHelpers) {
    const QString file = dir.filePath("weg.txt");
    // Deleting a file that does not exist reports success.
    EXPECT_TRUE(DeleteFileSafe(file)); // missing counts as success
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(DeleteFileSafe(file));
    EXPECT_FALSE(QFile::exists(file));
    // ForceFolder creates only one level here. The failure on a missing parent is silent and
    // leaves nothing behind.
    ForceFolder(dir.filePath("a/b")); // two levels: ignored failure
    EXPECT_FALSE(QFileInfo(dir.filePath("a")).exists());
    ForceFolder(dir.filePath("a"));
    EXPECT_TRUE(QFileInfo(dir.filePath("a")).isDir());
}

// The scratch folder holds answer pages with customer rows: it is the user's alone, and one
// that someone else put in its place beforehand is never used.
TEST(PrivateTempDir, OwnFolderOnly) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString expected = base.path() + QStringLiteral("/ShopMod-%1/").arg(geteuid());
    // Uses lstat so a link is judged by itself. It masks with 07777 so set-id and sticky bits
    // would show, and returns 0 when the path is missing.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    LogSink log;
    // Made private.
    EXPECT_EQ(PrivateTempDir(base.path(), log), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    // The user's own folder with a wider mode is narrowed.
    ASSERT_EQ(chmod(QFile::encodeName(expected).constData(), 0777), 0);
    EXPECT_EQ(PrivateTempDir(base.path(), log), expected);
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_TRUE(log.entries().isEmpty());

    // A link planted in its place, or a folder of another user: a fresh private folder.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(expected).removeRecursively());
    // The link sits at the path without its trailing slash and points at another folder, whose
    // emptiness is checked at the end.
    ASSERT_TRUE(QFile::link(other.path(), expected.chopped(1)));
    QStringList planted{QStringLiteral("link")};
    // Handing a folder to uid 65534 needs root, so the foreign-owner case runs only then.
    if (geteuid() == 0) {
        const QString foreign = base.path() + QStringLiteral("/foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        planted.append(foreign);
    }
    for (const QString& kind : planted) {
        SCOPED_TRACE(kind.toStdString());
        if (kind != QLatin1String("link")) {
            // The link is removed first so the foreign folder can be renamed into its place.
            QFile::remove(expected.chopped(1));
            ASSERT_TRUE(QFile::rename(kind, expected.chopped(1)));
        }
        log.clear();
        const QString used = PrivateTempDir(base.path(), log);
        // A planted entry is never reused: a fresh folder named with a "-" suffix is made private,
        // and exactly one warning is logged.
        EXPECT_TRUE(used.startsWith(expected.chopped(1) + u'-')) << used.toStdString();
        EXPECT_EQ(modeOf(used), 0700u);
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
    }
    // Nothing was written through the link into the folder it points at.
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

// A value with a line break would come back as two lines, the second another key: nothing is
// written, and the error names the key but not the value.
TEST_F(SettingsTest, LineBreakInAValueIsRefused) {
    ctx->settings.SQL_Data = "shopdb";
    // The baseline is saved with an empty password, which the reload at the end checks.
    ASSERT_TRUE(SaveSettings(*ctx));
    const QString before = iniText();
    // Both LF and CR are refused; either would split the line into a second SQL_Data key.
    for (const char* pass : {"pw\nSQL_Data=otherdb", "pw\rSQL_Data=otherdb"}) {
        ctx->settings.SQL_Pass = pass;
        QString error;
        EXPECT_FALSE(SaveSettings(*ctx, &error));
        EXPECT_TRUE(error.contains("\"SQL_Pass\"")) << error.toStdString();
        EXPECT_FALSE(error.contains("otherdb"));
        // The failed save left the file byte for byte as it was.
        EXPECT_EQ(iniText(), before);
    }
    // A fresh context proves the file on disk still holds the first save's values.
    AppContext again(dir.filePath("registry.ini"));
    InitFolders(again);
    ASSERT_TRUE(LoadSettings(again));
    EXPECT_EQ(again.settings.SQL_Data, "shopdb");
    EXPECT_EQ(again.settings.SQL_Pass, "");
}

// The defaults are 4 parallel requests, groups of 200 and prefetch on. Parallel is clamped to
// 1..16 and the group size to 1..10000, so 0 becomes 1 and 500 becomes 16.
TEST_F(SettingsTest, SpeedKeysAreReadWithinTheirBoundsAndNeverWritten) {
    const struct {
        const char* lines;
        int parallel;
        int group;
        bool prefetch;
    } cases[] = {
        {"", 4, 200, true},
        {"SQL_Parallel=1\r\nSQL_Gruppe=1\r\nSQL_Vorablesen=0\r\n", 1, 1, false},
        {"SQL_Parallel=8\r\nSQL_Gruppe=50\r\nSQL_Vorablesen=1\r\n", 8, 50, true},
        // Out of range: the nearest bound, never zero requests or an unbounded transaction.
        {"SQL_Parallel=0\r\nSQL_Gruppe=-3\r\n", 1, 1, true},
        {"SQL_Parallel=500\r\nSQL_Gruppe=99999999\r\n", 16, 10000, true},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole file, and a fresh context keeps one case's values from
        // carrying into the next.
        writeIni(QByteArray("[Allgemeine_Einstellung]\r\n") + c.lines);
        AppContext fresh(dir.filePath("registry.ini"));
        InitFolders(fresh);
        ASSERT_TRUE(LoadSettings(fresh));
        EXPECT_EQ(fresh.settings.SQL_Parallel, c.parallel) << c.lines;
        EXPECT_EQ(fresh.settings.SQL_Gruppe, c.group) << c.lines;
        EXPECT_EQ(fresh.settings.SQL_Vorablesen, c.prefetch) << c.lines;
        // After saving, SQL_Parallel appears exactly when the input had it. The key stays only
        // because the file keeps keys it already holds.
        ASSERT_TRUE(SaveSettings(fresh));
        EXPECT_EQ(iniText().contains("SQL_Parallel"), QByteArray(c.lines).contains("SQL_Parallel"))
            << c.lines;
    }
}
