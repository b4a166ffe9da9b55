#pragma once

#include <QString>

// What a transfer run shows a person: the status line, the progress bar, the hidden scratch
// memo, the tab of the kind at work, and the run's start and end. The window implements it;
// tests and the unattended run use this silent default or their own.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    // LB_Status.
    virtual void status(const QString& text) { (void)text; }
    // ProgressBar1, 0 to 100.
    virtual void progress(int percent) { (void)percent; }
    // A line appended to the scratch memo Memo1.
    virtual void scratchLine(const QString& line) { (void)line; }
    // The window's caption, while a step says what it is loading.
    virtual void caption(const QString& text) { (void)text; }
    // The tab of a kind ("Warengruppen", "Artikel") is brought forward when it is visible.
    virtual void showTab(const QString& name) { (void)name; }
    // A step of the run begins (its routine name and check box caption).
    virtual void stepStarted(const QString& routine, const QString& caption) {
        (void)routine;
        (void)caption;
    }
    // The run began: STOP shown, animation on, busy cursor; finished undoes it.
    virtual void runStarted() {}
    virtual void runFinished() {}
    // The error list is shown exactly when it holds lines.
    virtual void errorListVisible(bool visible) { (void)visible; }
    // The unattended run closes the window when it is done.
    virtual void closeWindow() {}
};
