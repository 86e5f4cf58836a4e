// The eleven port buttons: byte, word and bit writes of output ports 0 and 1,
// their read-backs, and the reads of input ports 2 and 3.
#include <QComboBox>
#include <QLineEdit>

#include "panel_rules.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace veltrix {

namespace {

constexpr int kReplySize = 100;

}  // namespace

std::optional<qint32> VeltrixWindow::BoxValue(QLineEdit *box) {
    const auto value = ValueFromBoxText(box->text());
    if (!value)
        AppendLog(*Text3, QStringLiteral("出力データ「%1」は数値でないか範囲外のため、送信しません。")
                                  .arg(box->text()) +
                              kCrLf);
    return value;
}

void VeltrixWindow::SendWriteCommand(const QString &command) {
    AppendLog(*Text3, QStringLiteral("出力コマンド = ") + command + kCrLf);
    const QByteArray address = Text2->text().toLocal8Bit();
    const QByteArray data = (command + DelimiterText_).toLocal8Bit();
    const auto result = dll_.En_SendStr(address.constData(), data.constData(), int(data.size()));
    LogCall(result, logtext::kOutputOk, logtext::kOutputFailed);
}

void VeltrixWindow::SendQueryCommand(const QString &command, QLineEdit *replyBox, bool echo) {
    if (echo) AppendLog(*Text3, QStringLiteral("読み取りコマンド = ") + command + kCrLf);
    char reply[kReplySize] = {};
    int replyLen = kReplySize;
    const QByteArray address = Text2->text().toLocal8Bit();
    const QByteArray data = (command + DelimiterText_).toLocal8Bit();
    const auto result = dll_.En_SendRecvStr(address.constData(), data.constData(),
                                            int(data.size()), reply, &replyLen, DelimiterByte_);
    if (LogCall(result, logtext::kReadOk, logtext::kReadFailed))
        replyBox->setText(BufferText(reply, replyLen, kReplySize));
}

// Port 0 and 1 bytes: write (0, 1) and read back (2, 3).
void VeltrixWindow::Command3_Click(int index) {
    ApplyDelimiter();
    switch (index) {
    case 0:
    case 1:
        if (const auto value = BoxValue(Text1[index]))
            SendWriteCommand(ByteOutputCommand(index, *value));
        break;
    case 2:
    case 3: SendQueryCommand(ByteOutputQuery(index - 2), Text1[index], true); break;
    default: break;
    }
}

// Ports 0 and 1 as one word: write (0) and read back (1, no echo line).
void VeltrixWindow::Command7_Click(int index) {
    ApplyDelimiter();
    if (index == 0) {
        if (const auto value = BoxValue(Text8[0])) SendWriteCommand(WordOutputCommand(*value));
    } else {
        SendQueryCommand(WordOutputQuery(), Text8[1], false);
    }
}

// One output bit: write (0) and read back (1).
void VeltrixWindow::Command8_Click(int index) {
    ApplyDelimiter();
    if (index == 0)
        SendWriteCommand(BitOutputCommand(Combo2[0]->currentText(), Combo3->currentIndex()));
    else
        SendQueryCommand(BitOutputQuery(Combo2[1]->currentText()), Text9, true);
}

// Input ports 2 and 3, one byte each.
void VeltrixWindow::Command1_Click(int index) {
    ApplyDelimiter();
    SendQueryCommand(ByteInputQuery(index), Text6[index], true);
}

// Input ports 2 and 3 as one word.
void VeltrixWindow::Command2_Click(int) {
    ApplyDelimiter();
    SendQueryCommand(WordInputQuery(), Text7[0], true);
}

}  // namespace veltrix
