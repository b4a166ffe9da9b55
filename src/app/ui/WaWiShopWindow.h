#pragma once

#include "lists/GridLayout.h"

#include "app/HandRun.h"
#include "core/DataSetModel.h"
#include "shopdb/ShopSchema.h"
#include "transfer/TransferObserver.h"
#include "transfer/TransferOptions.h"
#include "wawi/QVTQuery.h"

#include <QDialog>
#include <QList>

#include <memory>

class TDBBGrid;
class QTreeWidgetItem;

class ProgramCore;
class QCheckBox;
namespace Ui {
class TFM_WaWiShop;
}

// "Warenwirtschaft in den Shop": which kinds of data go into the shop and from which date on.
// The boxes become TransferOptions for the program's transfer engine, whose progress the
// window shows. While a run works only STOP and closing act; closing then asks the run to stop
// and the window closes when it has returned.
class TFM_WaWiShop : public QDialog, public TransferObserver, public VersionTestObserver {
    Q_OBJECT
public:
    explicit TFM_WaWiShop(ProgramCore& core, QWidget* parent = nullptr);
    ~TFM_WaWiShop() override;

    // The options the boxes, pickers and the tag say.
    TransferOptions options() const;
    // Shows options in the boxes and pickers (the unattended run's, for one).
    void showOptions(const TransferOptions& options);
    bool running() const { return m_running; }

    // Action_Start: the run. False when it could not start (a run under way here or, by the
    // lock file, in another program on the same folder).
    bool start();
    // Action_PicDelete.
    void deletePictures();
    // cb_alleClick.
    void allClicked();

    // TransferObserver.
    void status(const QString& text) override;
    void progress(int percent) override;
    void scratchLine(const QString& line) override;
    void showTab(const QString& name) override;
    void runStarted() override;
    void runFinished() override;
    void errorListVisible(bool visible) override;
    void closeWindow() override;
    // VersionTestObserver (status and progress as above).
    void caption(const QString& text) override;
    void memoLine(const QString& line) override;

    // TreeView1: the product-group tree as the last run built it.
    void fillTree();
    // The report tab: the last run's report.
    void showReport();

signals:
    void errorListShown(bool visible);
    void runningChanged(bool running);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void dateModeClicked(QCheckBox* box);
    void tabShown(int index);
    void openGrid(std::unique_ptr<TQVTTable>& table, const QString& name, const QString& tableName,
                  DataSetModel& model, TDBBGrid* grid, const GridColumns& layout);
    void setRunning(bool running);
    void reportFileEdited();
    QList<QCheckBox*> kindBoxes() const;
    QList<QCheckBox*> dateBoxes() const;

    Ui::TFM_WaWiShop* ui;
    ProgramCore& m_core;
    HandRun m_handRun;
    bool m_running = false;
    bool m_dateGuard = false;
    QList<QTreeWidgetItem*> m_treeItems; // per node of the group tree
    // The grids of the tabs "Adressen" and "Artikel": the active client's customers and
    // articles, opened when their tab is first shown.
    std::unique_ptr<TQVTTable> TBL_Kunden;
    std::unique_ptr<TQVTTable> Tbl_Artikel;
    DataSetModel m_addressModel;
    DataSetModel m_articleModel;
};
