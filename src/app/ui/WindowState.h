#pragma once

#include <QSize>

class AppContext;
class QWidget;

// Window sizes and positions kept between runs, per window object name, in "ShopMod.ini"
// (section "Fenster"). A window without a stored state keeps its designed size.
void RestoreWindowState(const AppContext& ctx, QWidget* window);
void SaveWindowState(const AppContext& ctx, const QWidget* window);

// For every window of the program: on its first showing it takes its stored size and position,
// or, without one, the size its content needs (every column of its tables, within the screen or
// the main window's child area); whenever it is hidden or closed its state is stored. A child
// window inside the main window is sized and stored by its frame.
void KeepWindowGeometry(const AppContext& ctx, QWidget* window);

// The size that shows window's content: its layout's wish with item views as wide and high as
// their columns and rows, bounded by limit (an empty limit bounds nothing).
QSize ContentSize(QWidget* window, const QSize& limit = QSize());
