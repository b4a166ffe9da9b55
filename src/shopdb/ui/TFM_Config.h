#pragma once

#include "shopdb/ConfigPhp.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TFM_Config;
}

// "Shopkonfiguration": the shop's "config.php" as a grid of key, value and remark. Showing it
// reads the file (merging a pending "config.up"); OK writes it, abort closes without writing.
// The logic is ShopConfigEditor. The window frees itself when closed.
class TFM_Config : public QWidget {
    Q_OBJECT
public:
    explicit TFM_Config(AppContext& ctx, QWidget* parent = nullptr);
    ~TFM_Config() override;

    ShopConfigEditor& editor() { return m_editor; }

    // OK: writes the grid; with close the window closes afterwards (only when writing
    // succeeded). False when the file could not be written (the message was shown).
    bool BitBtn1Click(bool close = true);
    void BitBtn2Click();
    // Re-read, undoing every change in the grid.
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillGrid();
    void takeGrid();

    std::unique_ptr<Ui::TFM_Config> ui;
    AppContext& m_ctx;
    ShopConfigEditor m_editor;
    bool m_shown = false;
};
