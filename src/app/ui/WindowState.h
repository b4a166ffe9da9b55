#pragma once

class AppContext;
class QWidget;

// Window sizes and positions kept between runs, per window object name, in "ShopMod.ini"
// (section "Fenster"). A window without a stored state keeps its designed size.
void RestoreWindowState(const AppContext& ctx, QWidget* window);
void SaveWindowState(const AppContext& ctx, const QWidget* window);
