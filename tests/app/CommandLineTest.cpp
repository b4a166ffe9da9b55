#include "app/CommandLine.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(CommandLineTest, SwitchesAsTheProgramReadsThem) {
    const struct {
        QStringList arguments;
        QString param;
        int pstart;
        StartSwitch requested;
    } cases[] = {
        {{}, "", 1, StartSwitch::None},
        {{"-AUTO"}, "", 1, StartSwitch::Auto},
        {{"-ORDER"}, "", 1, StartSwitch::Order},
        {{"Filiale2", "-AUTO"}, "\\Filiale2", 2, StartSwitch::Auto},
        {{"Filiale2", "-ORDER"}, "\\Filiale2", 2, StartSwitch::Order},
        {{"Filiale2"}, "\\Filiale2", 2, StartSwitch::None},
        // Only the argument at pstart counts, trimmed and compared exactly.
        {{"-auto"}, "", 1, StartSwitch::None},
        {{"-Auto"}, "", 1, StartSwitch::None},
        {{"Filiale2", " -AUTO "}, "\\Filiale2", 2, StartSwitch::Auto},
        {{"-AUTO", "-ORDER"}, "", 1, StartSwitch::Auto},
        {{"-X", "-AUTO"}, "", 1, StartSwitch::None},
        {{"Filiale2", "-X", "-AUTO"}, "\\Filiale2", 2, StartSwitch::None},
        // A slash is no minus: "/AUTO" names an instance.
        {{"/AUTO"}, "\\/AUTO", 2, StartSwitch::None},
        {{"/AUTO", "-ORDER"}, "\\/AUTO", 2, StartSwitch::Order},
        // A blank first argument moves the switch but names no registry sub-key.
        {{"", "-AUTO"}, "", 2, StartSwitch::Auto},
        {{"--help"}, "", 1, StartSwitch::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.param, c.param);
        EXPECT_EQ(line.pstart, c.pstart);
        EXPECT_EQ(line.requested, c.requested);
        EXPECT_EQ(EffectiveSwitch(line, false), c.requested);
        // A pending configuration update suppresses every switch.
        EXPECT_EQ(EffectiveSwitch(line, true), StartSwitch::None);
    }
}

TEST(CommandLineTest, HelpAndVersionBesideTheSwitches) {
    const CommandLine help = ParseCommandLine({"--help"});
    EXPECT_TRUE(help.help);
    EXPECT_FALSE(help.version);
    const CommandLine version = ParseCommandLine({"Filiale2", "--version"});
    EXPECT_TRUE(version.version);
    EXPECT_EQ(version.param, "\\Filiale2");
    EXPECT_FALSE(ParseCommandLine({"-AUTO"}).help);
    EXPECT_TRUE(VersionText().startsWith("shopmod "));
    EXPECT_TRUE(HelpText().contains("-AUTO"));
    EXPECT_TRUE(HelpText().contains("-ORDER"));
}

TEST(CommandLineTest, RunOptionsAnywhereWithoutMovingTheSwitch) {
    const CommandLine a =
        ParseCommandLine({"-AUTO", "--dry-run", "--sql-log", "sql.log", "--report=r.json"});
    EXPECT_EQ(a.requested, StartSwitch::Auto);
    EXPECT_TRUE(a.dryRun);
    EXPECT_FALSE(a.force);
    EXPECT_EQ(a.sqlLogFile, "sql.log");
    EXPECT_EQ(a.reportFile, "r.json");
    EXPECT_EQ(a.error, "");

    const CommandLine b = ParseCommandLine({"--force", "Filiale2", "--report", "x", "-AUTO"});
    EXPECT_EQ(b.param, "\\Filiale2");
    EXPECT_EQ(b.pstart, 2);
    EXPECT_EQ(b.requested, StartSwitch::Auto);
    EXPECT_TRUE(b.force);
    EXPECT_EQ(b.reportFile, "x");

    // An option without its file is an error, never a switch or an instance name.
    for (const QStringList& bad :
         {QStringList{"-AUTO", "--sql-log"}, QStringList{"-AUTO", "--report="},
          QStringList{"-AUTO", "--report", "--force"}}) {
        const CommandLine c = ParseCommandLine(bad);
        EXPECT_FALSE(c.error.isEmpty()) << bad.join(' ').toStdString();
        EXPECT_EQ(c.requested, StartSwitch::Auto);
    }
    EXPECT_TRUE(HelpText().contains("--dry-run"));

    // Options are matched exactly: anything else is an error, never ignored.
    for (const QStringList& bad : {QStringList{"--bogus"}, QStringList{"-AUTO", "--Force"},
                                   QStringList{"--dry-run=1", "-AUTO"}}) {
        const CommandLine c = ParseCommandLine(bad);
        EXPECT_TRUE(c.error.contains("Unbekannte Option")) << bad.join(' ').toStdString();
    }
}

// "--help" is read by people at a terminal: options in one column, descriptions in the next,
// wrapped lines under their description, nothing wider than the terminal.
TEST(CommandLineTest, HelpKeepsItsColumns) {
    const QStringList lines = HelpText().split(u'\n');
    for (const QString& line : lines)
        EXPECT_LE(line.size(), kHelpWidth) << line.toStdString();
    for (const HelpEntry& entry : HelpOptions()) {
        SCOPED_TRACE(entry.option.toStdString());
        qsizetype at = 0;
        while (at < lines.size() && lines[at].left(kHelpColumn).trimmed() != entry.option)
            ++at;
        ASSERT_LT(at, lines.size());
        ASSERT_TRUE(lines[at].startsWith("  " + entry.option + " "));
        // The description starts in the column and goes on only in lines indented to it.
        QString description = lines[at].mid(kHelpColumn);
        EXPECT_FALSE(description.startsWith(u' '));
        const QString indent(kHelpColumn, u' ');
        while (++at < lines.size() && lines[at].startsWith(indent)) {
            EXPECT_NE(lines[at][kHelpColumn], u' ');
            description += u' ' + lines[at].mid(kHelpColumn);
        }
        EXPECT_EQ(description, entry.text);
    }
}

// Every option is taken exactly as "--help" writes it, and the README lists each one.
TEST(CommandLineTest, OptionsAsDocumented) {
    QFile readme(QStringLiteral(SHOPMOD_SOURCE_DIR_DEFAULT "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString section = QString::fromUtf8(readme.readAll());
    section = section.mid(section.indexOf("## Running the program"));
    section = section.left(section.indexOf("\n## ", 4));
    for (const HelpEntry& entry : HelpOptions()) {
        SCOPED_TRACE(entry.option.toStdString());
        const QString name = entry.option.section(u' ', 0, 0);
        if (!name.startsWith(u'-'))
            continue;
        EXPECT_TRUE(section.contains(u'`' + name)) << "README, \"Running the program\"";
        QStringList arguments = entry.option.split(u' ');
        if (name.startsWith("--"))
            arguments.prepend("-AUTO");
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.requested, name == "-ORDER" ? StartSwitch::Order : StartSwitch::Auto);
    }
    EXPECT_TRUE(ParseCommandLine({"-AUTO", "--quiet"}).quiet);
    EXPECT_FALSE(ParseCommandLine({"-AUTO"}).quiet);
    for (const char* bad : {"--Quiet", "--quiet=1", "--quite", "--dry", "--forced"})
        EXPECT_TRUE(ParseCommandLine({"-AUTO", bad})
                        .error.contains(QStringLiteral("Unbekannte Option ") + bad))
            << bad;
}
