// The panel window Veltrix, Qt face: the controls and the menu of the core's
// form table, their texts from its table of texts, wired to the panel core,
// which holds every handler.
#ifndef VELTRIX_VELTRIX_WINDOW_H
#define VELTRIX_VELTRIX_WINDOW_H

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "log_pane.h"
#include "panel_core.h"
#include "panel_texts.h"
#include "panel_view.h"
#include "worker_runner.h"

class QAction;
class QComboBox;
class QLineEdit;

namespace veltrix {

class DLL_Tolvex;

struct WindowOptions {
    QString address;          // replaces the board address of Text2 when set
    std::optional<int> port;  // command port of the board, given to the library when it loads
    // Library calls on a worker thread: the window stays alive while a call
    // runs (wait cursor, the title says what runs and for how long). Off:
    // every call blocks the window, as scripted tests expect.
    bool responsive = false;
    core::Language language = core::Language::Japanese;
};

class VeltrixWindow : public QMainWindow, private core::PanelView {
    Q_OBJECT
public:
    explicit VeltrixWindow(DLL_Tolvex &dll, const WindowOptions &options = {},
                           QWidget *parent = nullptr);

    LogPane &Log() override { return *log_; }
    QString DelimiterText() const { return QString::fromStdU16String(core_.DelimiterText()); }
    quint8 DelimiterByte() const { return core_.DelimiterByte(); }

    // True while a library call runs (responsive windows only).
    bool Busy() const { return core_.Busy(); }

    // Captions, tooltips, the menu and the lines logged from now on in a
    // language (the menu's Language / 言語 does the same); lines already
    // logged stay as they are.
    void SetLanguage(core::Language language);
    core::Language Language() const { return core_.CurrentLanguage(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // While a call runs, closing waits for it: the window closes when it returns.
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildMenu();
    void BuildControls(qreal dpi);
    void ShowTexts();
    void ApplyOptions(const WindowOptions &options);
    QString Say(core::TextKey key) const;

    // core::PanelView
    core::Text BoxText(core::Box box) const override;
    void SetBoxText(core::Box box, const core::Text &text) override;
    void FillList(core::List list, const std::vector<core::Text> &items, int selected) override;
    int ListIndex(core::List list) const override;
    core::Text ListText(core::List list) const override;
    QLineEdit *BoxOf(core::Box box) const;
    QComboBox *ListOf(core::List list) const;
    void CallStarted(const core::Text &what) override;
    void CallEnded() override;
    void ShowActivity();

    DLL_Tolvex &dll_;
    core::PanelCore core_;
    std::unique_ptr<core::WorkerRunner> runner_;
    QString activity_;
    QElapsedTimer activityClock_;
    QTimer activityTicker_;
    bool closePending_ = false;

    // The widget of each control of the form table, by its index there, and
    // the action of each menu entry (a submenu's own action for a submenu).
    std::vector<QWidget *> controls_;
    std::vector<QAction *> menu_;
    LogPane *log_ = nullptr;
    QLineEdit *mac_ = nullptr;
};

}  // namespace veltrix

#endif
