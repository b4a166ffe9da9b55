#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The main window's side bar: five panels of items, each item carrying the name of the action
// a click executes. The window shows an item only when that action has a window or handler.
struct SideBarItem {
    int panel;
    QString caption;
    QString action;
    bool hiddenAtStart = false;
};

// "Einstellungen", "Warenwirtschaft", "weitere Daten", "Onlineshop", "Ansicht".
const QStringList& SideBarPanels();
const QList<SideBarItem>& SideBarItems();
// The panel open at start unless the settings say otherwise: "Onlineshop".
constexpr int kSideBarStartPanel = 3;
