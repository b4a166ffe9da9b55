#include "app/CommandLine.h"

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    line.arguments = arguments;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help"))
            line.help = true;
        else if (argument == QLatin1String("--version"))
            line.version = true;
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
        "Aufruf: shopmod [INSTANZ] [-AUTO | -ORDER]\n"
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
        "  --version Versionsnummer.\n"
        "\n"
        "Ohne Anzeige (cron, Server) laufen -AUTO und -ORDER ohne Fenster: Fortschritt auf\n"
        "der Standardfehlerausgabe, Protokoll in \"ShopMod.log\" im Programmordner.\n"
        "Ein ausstehendes Konfigurationsupdate (shop/config/config.up) unterdrückt beide\n"
        "Schalter.\n"
        "\n"
        "Exit-Status: 0 Erfolg, 1 fertig mit fehlgeschlagenen Anweisungen,\n"
        "             2 keine Verbindung oder nichts konnte laufen.\n"
        "\n"
        "Umgebung: SHOPMOD_HOME (Programmordner), SHOPMOD_REGISTRY (Registry-Datei).\n");
}
