// The search of the board's IP address from its MAC address, and the key
// filter of the MAC box.
#include <QLineEdit>

#include "panel_rules.h"
#include "tolvex_binding.h"
#include "veltrix_window.h"

namespace veltrix {

void VeltrixWindow::Command4_Click() {
    if (!dll_.En_Open()) LogMissing();  // the open's result itself is not shown
    bool versionRead = false;
    ReadDllVersion(versionRead);
    if (!versionRead) return;

    AppendLog(*Text3, QStringLiteral("ＭＡＣアドレスからＩＰアドレスを検索・・・"));
    constexpr int kBufferSize = 100;
    char ipText[kBufferSize] = {};
    int ipTextLen = kBufferSize;
    const QByteArray mac = Text4->text().toLocal8Bit();
    const auto result = dll_.En_Get_IPAddress(mac.constData(), ipText, &ipTextLen);
    if (!LogCall(result, logtext::kOk, logtext::kFailed)) {
        Text2->clear();
        return;
    }
    Text2->setText(BufferText(ipText, ipTextLen, kBufferSize));
    AppendLog(*Text3, QStringLiteral("　ＩＰアドレス = ") + Text2->text() + kCrLf);
}

void VeltrixWindow::Text4_KeyPress(int &keyAscii) {
    const MacKeyDecision decision = DecideMacKey(QChar(char16_t(keyAscii)));
    switch (decision.action) {
    case MacKeyAction::Search:
        Command4_Click();
        keyAscii = 0;
        return;
    case MacKeyAction::Accept:
        keyAscii = decision.character.unicode();
        Text3->setText(QString());
        return;
    case MacKeyAction::Refuse:
        keyAscii = 0;
        AppendLog(*Text3, kCrLf + QStringLiteral("英字（Ａ～Ｆ）と数字と－とＢＳ以外は入力しないで！") +
                              kCrLf + QStringLiteral("その他の記号もダメよ。"));
        return;
    }
}

}  // namespace veltrix
