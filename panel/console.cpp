// The command console: any typed command; a query's reply goes to the log
// with its control characters made visible.
#include <QLineEdit>

#include "panel_rules.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace veltrix {

void VeltrixWindow::Command5_Click() {
    ApplyDelimiter();
    const QString command = Text5->text();
    AppendLog(*Text3, QStringLiteral("コマンド = ") + command + kCrLf);

    const QByteArray address = Text2->text().toLocal8Bit();
    const QByteArray data = (command + DelimiterText_).toLocal8Bit();
    const bool query = IsQueryCommand(command);
    constexpr int kReplySize = 100;
    char reply[kReplySize] = {};
    int replyLen = kReplySize;
    const auto result =
        query ? dll_.En_SendRecvStr(address.constData(), data.constData(), int(data.size()), reply,
                                    &replyLen, DelimiterByte_)
              : dll_.En_SendStr(address.constData(), data.constData(), int(data.size()));
    if (!LogCall(result, logtext::kOutputOk, logtext::kOutputFailed) || !query) return;

    const QString visible = MarkControlCharacters(BufferText(reply, replyLen, kReplySize));
    AppendLog(*Text3, QStringLiteral("　応答データ = ") + visible + kCrLf);
}

}  // namespace veltrix
