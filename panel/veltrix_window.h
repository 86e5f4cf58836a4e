// The panel window Veltrix: every control of the window tables, the menu,
// start-up, ApplyDelimiter, the open button, the port-number buttons and quit.
// The port commands, the console and the device search live in files of their
// own (port_commands.cpp, console.cpp, device_search.cpp).
#ifndef VELTRIX_VELTRIX_WINDOW_H
#define VELTRIX_VELTRIX_WINDOW_H

#include <QMainWindow>
#include <QString>
#include <array>
#include <optional>

#include "log_pane.h"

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
};

class VeltrixWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit VeltrixWindow(DLL_Tolvex &dll, const WindowOptions &options = {},
                           QWidget *parent = nullptr);

    LogPane &Log() { return *Text3; }
    QString DelimiterText() const { return DelimiterText_; }
    quint8 DelimiterByte() const { return DelimiterByte_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls(qreal dpi);
    void Form_Load();
    void ApplyOptions(const WindowOptions &options);

    // Handlers; an array's handler receives the index of the pressed member.
    void Command1_Click(int index);
    void Command2_Click(int index);
    void Command3_Click(int index);
    void Command7_Click(int index);
    void Command8_Click(int index);
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command9_Click(int index);
    void mnuQuit_Click();
    void Text4_KeyPress(int &keyAscii);

    void ApplyDelimiter();
    void ReadDllVersion(bool &succeeded);
    void LogOutcome(int code, const QString &successText, const QString &failureText);
    // LogOutcome for a call that may not have been made (library or function
    // missing); true on success.
    bool LogCall(const std::optional<int> &result, const QString &successText,
                 const QString &failureText);
    void LogMissing();

    // Port command steps after ApplyDelimiter.
    void SendWriteCommand(const QString &command);
    void SendQueryCommand(const QString &command, QLineEdit *replyBox, bool echo);
    std::optional<qint32> BoxValue(QLineEdit *box);

    DLL_Tolvex &dll_;
    QString DelimiterText_;
    quint8 DelimiterByte_ = 0;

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

// Log texts shared by the handlers.
namespace logtext {
inline const QString kError = QStringLiteral("　エラー：");
inline const QString kOutputOk = QStringLiteral("・・・出力成功");
inline const QString kOutputFailed = QStringLiteral("・・・出力失敗");
inline const QString kReadOk = QStringLiteral("・・・読み取り成功");
inline const QString kReadFailed = QStringLiteral("・・・読み取り失敗");
inline const QString kOk = QStringLiteral("成功");
inline const QString kFailed = QStringLiteral("失敗");
}  // namespace logtext

// Text of a library buffer: its first length bytes (bounded by the buffer
// size), in the system code page.
QString BufferText(const char *buffer, int length, int capacity);

}  // namespace veltrix

#endif
