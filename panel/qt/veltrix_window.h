// The panel window Veltrix, Qt face: every control of the window tables and
// the menu, wired to the panel core, which holds every handler.
#ifndef VELTRIX_VELTRIX_WINDOW_H
#define VELTRIX_VELTRIX_WINDOW_H

#include <QMainWindow>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "log_pane.h"
#include "panel_core.h"
#include "panel_view.h"
#include "worker_runner.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace veltrix {

class DLL_Tolvex;

struct WindowOptions {
    QString address;          // replaces the board address of Text2 when set
    std::optional<int> port;  // command port of the board, given to the library when it loads
    // Library calls on a worker thread: the window stays alive while a call
    // runs (wait cursor, the title says what runs and for how long). Off:
    // every call blocks the window, as scripted tests expect.
    bool responsive = false;
};

class VeltrixWindow : public QMainWindow, private core::PanelView {
    Q_OBJECT
public:
    explicit VeltrixWindow(DLL_Tolvex &dll, const WindowOptions &options = {},
                           QWidget *parent = nullptr);

    LogPane &Log() override { return *Text3; }
    QString DelimiterText() const { return QString::fromStdU16String(core_.DelimiterText()); }
    quint8 DelimiterByte() const { return core_.DelimiterByte(); }

    // True while a library call runs (responsive windows only).
    bool Busy() const { return core_.Busy(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // While a call runs, closing waits for it: the window closes when it returns.
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls(qreal dpi);
    void ApplyOptions(const WindowOptions &options);
    void mnuQuit_Click();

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

    // Controls, named as on the form.
    QMenu *mnuFile = nullptr;
    QAction *mnuQuit = nullptr;

    std::array<QLabel *, 2> Label3{};
    std::array<QLabel *, 1> Label9{};
    std::array<QLabel *, 2> Label6{};
    std::array<QLabel *, 1> Label8{};
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label7 = nullptr;

    std::array<QLineEdit *, 4> Text1{};
    std::array<QLineEdit *, 2> Text8{};
    std::array<QLineEdit *, 2> Text6{};
    std::array<QLineEdit *, 1> Text7{};
    std::array<QLineEdit *, 1> Text10{};
    QLineEdit *Text9 = nullptr, *Text2 = nullptr, *Text4 = nullptr, *Text5 = nullptr;
    LogPane *Text3 = nullptr;

    std::array<QPushButton *, 2> Command1{};
    std::array<QPushButton *, 1> Command2{};
    std::array<QPushButton *, 4> Command3{};
    std::array<QPushButton *, 2> Command7{};
    std::array<QPushButton *, 2> Command8{};
    std::array<QPushButton *, 2> Command9{};
    QPushButton *Command4 = nullptr, *Command5 = nullptr, *Command6 = nullptr;

    std::array<QComboBox *, 2> Combo2{};
    QComboBox *Combo1 = nullptr, *Combo3 = nullptr, *Combo4 = nullptr;
};

}  // namespace veltrix

#endif
