/*
 * Holds the side bar's fixed tables: the panel captions, and the items in display order, each with
 * its panel, its caption and the action name it triggers. Both live in function-local statics that
 * are built once on first call and returned by reference, so every caller shares one copy.
 */
#include "app/SideBar.h"

const QStringList& SideBarPanels() {
    // The position in this list is the panel index that an item's first field refers to, so 0 is
    // "Einstellungen" and 3 is "Onlineshop".
    static const QStringList kPanels = {
        QStringLiteral("Einstellungen"), QStringLiteral("Warenwirtschaft"),
        QStringLiteral("weitere Daten"), QStringLiteral("Onlineshop"),
        QStringLiteral("Ansicht"),
    };
    return kPanels;
}

const QList<SideBarItem>& SideBarItems() {
    // Items keep this order within their panel. Only "Bestellungen abholen" sets the fourth field
    // and so starts hidden; the others keep the default false. The entries with panel 3, for
    // example, appear under "Onlineshop", which is the start panel.
    static const QList<SideBarItem> kItems = {
        {0, QStringLiteral("Einrichtungsassistent"), QStringLiteral("Action_CFG_Assistent")},
        {0, QStringLiteral("SQL-Server einstellen"), QStringLiteral("Action_SQLServerCFG")},
        {0, QStringLiteral("Warenwirtschaft einstellen"), QStringLiteral("Action_WaWiCFG")},
        {0, QStringLiteral("Shopkonfiguration"), QStringLiteral("Action_CFG_Config")},
        {1, QStringLiteral("Adressen zeigen"), QStringLiteral("Action_Adressen")},
        {1, QStringLiteral("Artikel zeigen"), QStringLiteral("ArtikelZeigen")},
        {1, QStringLiteral("Warengruppenzuweisung"), QStringLiteral("ArtikelZeigen2")},
        {2, QStringLiteral("Online News bearbeiten"), QStringLiteral("Action_SQLNews")},
        {2, QStringLiteral("FAQ-Bearbeiten"), QStringLiteral("Action_FAQ")},
        {2, QStringLiteral("Zahlarten bearbeiten"), QStringLiteral("Action_Zahlarten")},
        {2, QStringLiteral("Versandarten bearbeiten"), QStringLiteral("Action_Versandarten")},
        {2, QStringLiteral("Versandkosten"), QStringLiteral("Action_Versandmodul")},
        {2, QStringLiteral("Länder einstellen"), QStringLiteral("Action_LandCFG")},
        {2, QStringLiteral("Newsletteradressen"), QStringLiteral("Action_NewsletterAdr")},
        {3, QStringLiteral("Datenbankabgleich"), QStringLiteral("Action_WaWiShop")},
        {3, QStringLiteral("Bestellungen abholen"), QStringLiteral("Action_GetOrders"), true},
        {3, QStringLiteral("SQL-Online-Editor"), QStringLiteral("Action_TablesSQL")},
        {3, QStringLiteral("FTP-Bilderübertragung"), QStringLiteral("Action_FTPBilder")},
        {3, QStringLiteral("Shopkonfiguration übertragen"), QStringLiteral("Action_FTP_Config")},
        {3, QStringLiteral("FTP-Shopübertragung (komplett)"), QStringLiteral("Action_FTP")},
        {4, QStringLiteral("Shop anzeigen"), QStringLiteral("Action_WebBrowser")},
        {4, QStringLiteral("Shopeinstellungen (Adminmenü)"), QStringLiteral("Action_Adminmenue")},
        {4, QStringLiteral("Server Info anzeigen"), QStringLiteral("Action_Server_Info")},
        {4, QStringLiteral("Problemlösung (Debug-Modus)"), QStringLiteral("Action_Debug_On")},
    };
    return kItems;
}
