/*
 * Parses the command line in two passes: first the run options are taken out wherever they stand,
 * then the rest yields help, version, an unknown-option error, the optional instance name and the
 * start switch. EffectiveSwitch clears the switch while a configuration update is pending, and
 * SwitchName writes it back. HelpText lays out the HelpOptions table in three groups, wrapping
 * descriptions at kHelpWidth under kHelpColumn.
 */
#include "app/CommandLine.h"

namespace {

// Takes the run options out of arguments; what remains is read for instance and switch.
QStringList takeRunOptions(const QStringList& arguments, CommandLine& line) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString* file = nullptr;
        QString name;
        // An argument matches only the option alone or the option followed by '=', so "--reportx"
        // is not taken for "--report".
        for (const auto& [option, target] :
             {std::pair{QStringLiteral("--sql-log"), &line.sqlLogFile},
              std::pair{QStringLiteral("--report"), &line.reportFile}}) {
            if (argument == option || argument.startsWith(option + u'=')) {
                file = target;
                name = option;
            }
        }
        if (file) {
            QString value;
            // Being longer than the name means the "=FILE" form. Otherwise the next argument is
            // the file unless it starts with "--", so in "--report --quiet" the quiet option is
            // still read.
            if (argument.size() > name.size())
                value = argument.mid(name.size() + 1);
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            // A blank value such as "--report=" sets the error and leaves the file unchanged; a
            // later option's error replaces an earlier one.
            if (value.trimmed().isEmpty())
                line.error = QStringLiteral("%1 braucht einen Dateinamen").arg(name);
            else
                *file = value;
        } else if (argument == QLatin1String("--dry-run")) {
            line.dryRun = true;
        } else if (argument == QLatin1String("--force")) {
            line.force = true;
        } else if (argument == QLatin1String("--quiet")) {
            line.quiet = true;
        } else {
            // Help, version, unknown "--" options, the instance and the switch all pass on;
            // removing the run options here keeps them from shifting the switch position.
            rest.append(argument);
        }
    }
    return rest;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& allArguments) {
    CommandLine line;
    line.arguments = allArguments;
    const QStringList arguments = takeRunOptions(allArguments, line);
    // An unknown option does not replace an error already set, whether by a run option or by an
    // earlier unknown option.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help"))
            line.help = true;
        else if (argument == QLatin1String("--version"))
            line.version = true;
        else if (argument.startsWith(QLatin1String("--")) && line.error.isEmpty())
            // A mistyped option must not start the program as if it were not there.
            line.error = QStringLiteral("Unbekannte Option %1").arg(argument);
    }
    // For example, "shop2 -AUTO" sets param to "\shop2" and pstart to 2, so the switch is looked
    // for in the second argument.
    if (!arguments.isEmpty() && !arguments.first().startsWith(u'-')) {
        line.pstart = 2;
        // A blank first argument still moves the switch, but names no registry sub-key.
        if (!arguments.first().trimmed().isEmpty())
            line.param = u'\\' + arguments.first();
    }
    // pstart is 1-based, so this checks that the argument exists; an instance name alone gives
    // size 1 < 2 and no switch. A switch in any other position, or written in lower case, is
    // ignored.
    if (arguments.size() >= line.pstart) {
        const QString candidate = arguments.at(line.pstart - 1).trimmed();
        if (candidate == QLatin1String("-AUTO"))
            line.requested = StartSwitch::Auto;
        else if (candidate == QLatin1String("-ORDER"))
            line.requested = StartSwitch::Order;
    }
    return line;
}

StartSwitch EffectiveSwitch(const CommandLine& line, bool configUpdatePending) {
    // The requested switch stays in the line; only the result is cleared.
    return configUpdatePending ? StartSwitch::None : line.requested;
}

QString SwitchName(StartSwitch startSwitch) {
    switch (startSwitch) {
    case StartSwitch::Auto:
        return QStringLiteral("-AUTO");
    case StartSwitch::Order:
        return QStringLiteral("-ORDER");
    case StartSwitch::None:
        break;
    }
    return QString();
}

QString VersionText() {
    // SHOPMOD_VERSION must expand to a string literal, since it is joined to the prefix at compile
    // time.
    return QStringLiteral("shopmod " SHOPMOD_VERSION);
}

const QList<HelpEntry>& HelpOptions() {
    // HelpText slices this list by position, so new run options belong after "-ORDER" and before
    // "--help".
    static const QList<HelpEntry> kOptions = {
        {QStringLiteral("INSTANZ"),
         QStringLiteral("Name einer Instanz der Warenwirtschaft (Unterschlüssel der Registry); "
                        "der Schalter folgt dann als zweites Argument.")},
        {QStringLiteral("-AUTO"),
         QStringLiteral("unbeaufsichtigter Lauf: alle Daten seit dem letzten erfolgreichen Lauf "
                        "in den Shop übertragen, Bilder per FTP hochladen, beenden.")},
        {QStringLiteral("-ORDER"),
         QStringLiteral("den Shop die neuen Bestellungen mailen lassen, beenden.")},
        {QStringLiteral("--dry-run"),
         QStringLiteral("Probelauf: nichts wird geschrieben; zeigt je Datenart, was eingefügt, "
                        "geändert und gelöscht würde, mit den Anweisungen (auf der "
                        "Standardausgabe und im Bericht; das Protokoll erhält nur die Zahlen).")},
        {QStringLiteral("--force"),
         QStringLiteral("den Löschschutz für diesen einen Lauf aufheben. Ohne --force hält eine "
                        "Löschung, die der Löschschutz nicht messen kann, den Lauf an.")},
        {QStringLiteral("--sql-log DATEI"),
         QStringLiteral("jede an den Shop gesandte Anweisung mit Ergebnis und Dauer "
                        "protokollieren (Passwörter maskiert); auch --sql-log=DATEI.")},
        {QStringLiteral("--report DATEI"),
         QStringLiteral("den Laufbericht als JSON schreiben (mit dem Abgleich des Shops); auch "
                        "--report=DATEI. Relative Dateinamen gelten im aktuellen Verzeichnis.")},
        {QStringLiteral("--quiet"),
         QStringLiteral("nur Fehler auf der Standardfehlerausgabe, und die Zeile \"Ende, "
                        "Status N\", wenn der Lauf nicht mit 0 endet: ein erfolgreicher Lauf "
                        "gibt nichts aus. Das Protokoll bleibt vollständig.")},
        {QStringLiteral("--help"), QStringLiteral("diese Hilfe.")},
        {QStringLiteral("--version"), QStringLiteral("Versionsnummer.")},
    };
    return kOptions;
}

namespace {

// Options in one column, their descriptions in the next, wrapped lines indented alike.
QString optionLines(const QList<HelpEntry>& entries, qsizetype from, qsizetype to) {
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        // The option is padded to kHelpColumn − 4 = 16 characters; with two spaces on each side, a
        // short option makes exactly 20 characters, and its text starts there.
        QString line = QStringLiteral("  ") + entries[i].option.leftJustified(kHelpColumn - 4) +
                       QStringLiteral("  ");
        // An option over 16 characters overruns column 20, so it takes a line of its own and the
        // description starts on a fresh indented line.
        if (line.size() > kHelpColumn) {
            text += line.trimmed().prepend(QStringLiteral("  ")) + u'\n';
            line = QString(kHelpColumn, u' ');
        }
        bool first = true;
        // The first word on a line is placed without the width check, so a word longer than the
        // free space still goes in and overruns 79.
        for (const QString& word : entries[i].text.split(u' ', Qt::SkipEmptyParts)) {
            if (!first && line.size() + 1 + word.size() > kHelpWidth) {
                text += line + u'\n';
                line = QString(kHelpColumn, u' ');
                first = true;
            }
            if (!first)
                line += u' ';
            line += word;
            first = false;
        }
        text += line + u'\n';
    }
    return text;
}

} // namespace

QString HelpText() {
    // With the ten entries, the slices are 0–3, 3–8 and 8–10: three switch lines, five run
    // options, then help and version.
    const QList<HelpEntry>& options = HelpOptions();
    // Switches, the unattended run's options, then help and version (the table's order).
    return QStringLiteral("Aufruf: shopmod [INSTANZ] [-AUTO | -ORDER] [OPTIONEN]\n"
                          "       shopmod --help | --version\n"
                          "\n"
                          "Ohne Schalter öffnet shopmod das Hauptfenster.\n"
                          "\n") +
           optionLines(options, 0, 3) +
           QStringLiteral("\nOptionen des unbeaufsichtigten Laufs:\n") +
           optionLines(options, 3, options.size() - 2) + QStringLiteral("\n") +
           optionLines(options, options.size() - 2, options.size()) +
           QStringLiteral(
               "\n"
               "Ohne Anzeige (cron, Server) laufen -AUTO und -ORDER ohne Fenster: Fortschritt\n"
               "auf der Standardfehlerausgabe (an einem Terminal mit Prozentangaben, sonst eine\n"
               "Zeile je Schritt), Protokoll in \"ShopMod.log\" im Programmordner.\n"
               "Ein ausstehendes Konfigurationsupdate (shop/config/config.up) unterdrückt beide\n"
               "Schalter. Optionen gelten nur genau so geschrieben wie hier.\n"
               "\n"
               "Exit-Status: 0 Erfolg,\n"
               "             1 fertig mit fehlgeschlagenen Anweisungen, angehalten oder der\n"
               "               Abgleich fand Abweichungen im Shop,\n"
               "             2 keine Verbindung, nichts konnte laufen oder der Löschschutz\n"
               "               hat den Lauf angehalten.\n"
               "\n"
               "Umgebung: SHOPMOD_HOME (Programmordner), SHOPMOD_REGISTRY (Registry-Datei).\n");
}
