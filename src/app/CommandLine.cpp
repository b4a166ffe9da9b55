#include "app/CommandLine.h"

namespace {

// Takes the run options out of arguments; what remains is read for instance and switch.
QStringList takeRunOptions(const QStringList& arguments, CommandLine& line) {
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString* file = nullptr;
        QString name;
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
            if (argument.size() > name.size())
                value = argument.mid(name.size() + 1);
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            if (value.trimmed().isEmpty())
                line.error = QStringLiteral("%1 braucht einen Dateinamen").arg(name);
            else
                *file = value;
        } else if (argument == QLatin1String("--dry-run")) {
            line.dryRun = true;
        } else if (argument == QLatin1String("--force")) {
            line.force = true;
        } else {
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
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help"))
            line.help = true;
        else if (argument == QLatin1String("--version"))
            line.version = true;
        else if (argument.startsWith(QLatin1String("--")) && line.error.isEmpty())
            // A mistyped option must not start the program as if it were not there.
            line.error = QStringLiteral("Unbekannte Option %1").arg(argument);
    }
    if (!arguments.isEmpty() && !arguments.first().startsWith(u'-')) {
        line.pstart = 2;
        // A blank first argument still moves the switch, but names no registry sub-key.
        if (!arguments.first().trimmed().isEmpty())
            line.param = u'\\' + arguments.first();
    }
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
    return QStringLiteral("shopmod " SHOPMOD_VERSION);
}

QString HelpText() {
    return QStringLiteral(
        "Aufruf: shopmod [INSTANZ] [-AUTO | -ORDER] [OPTIONEN]\n"
        "       shopmod --help | --version\n"
        "\n"
        "Ohne Schalter öffnet shopmod das Hauptfenster.\n"
        "\n"
        "  INSTANZ   Name einer Instanz der Warenwirtschaft (Unterschlüssel der Registry);\n"
        "            der Schalter folgt dann als zweites Argument.\n"
        "  -AUTO     unbeaufsichtigter Lauf: alle Daten seit dem letzten erfolgreichen\n"
        "            Lauf in den Shop übertragen, Bilder per FTP hochladen, beenden.\n"
        "  -ORDER    den Shop die neuen Bestellungen mailen lassen, beenden.\n"
        "  --help    diese Hilfe.\n"
        "\n"
        "Optionen des unbeaufsichtigten Laufs:\n"
        "  --dry-run        Probelauf: nichts wird geschrieben; zeigt je Datenart, was\n"
        "                   eingefügt, geändert und gelöscht würde, mit den Anweisungen\n"
        "                   (auf der Standardausgabe und im Bericht; das Protokoll erhält\n"
        "                   nur die Zahlen).\n"
        "  --force          den Löschschutz für diesen einen Lauf aufheben. Ohne --force hält\n"
        "                   eine Löschung, die der Löschschutz nicht messen kann, den Lauf an.\n"
        "  --sql-log DATEI  jede an den Shop gesandte Anweisung mit Ergebnis und Dauer\n"
        "                   protokollieren (Passwörter maskiert).\n"
        "  --report DATEI   den Laufbericht als JSON schreiben (mit dem Abgleich des Shops).\n"
        "                   Relative Dateinamen gelten im aktuellen Verzeichnis.\n"
        "  --version Versionsnummer.\n"
        "\n"
        "Ohne Anzeige (cron, Server) laufen -AUTO und -ORDER ohne Fenster: Fortschritt auf\n"
        "der Standardfehlerausgabe, Protokoll in \"ShopMod.log\" im Programmordner.\n"
        "Ein ausstehendes Konfigurationsupdate (shop/config/config.up) unterdrückt beide\n"
        "Schalter.\n"
        "\n"
        "Exit-Status: 0 Erfolg, 1 fertig mit fehlgeschlagenen Anweisungen, angehalten oder\n"
        "             der Abgleich fand Abweichungen im Shop,\n"
        "             2 keine Verbindung, nichts konnte laufen oder der Löschschutz hat den\n"
        "             Lauf angehalten.\n"
        "\n"
        "Umgebung: SHOPMOD_HOME (Programmordner), SHOPMOD_REGISTRY (Registry-Datei).\n");
}
