// Every text of the panel, in Japanese (the panel's own texts, exact) and in
// English: captions, tooltips, the menu, the log lines and the window's own
// words. A face takes each text it shows from here by its key; the messages
// of the library's result codes are in result_message.h.
#ifndef VELTRIX_CORE_PANEL_TEXTS_H
#define VELTRIX_CORE_PANEL_TEXTS_H

#include <initializer_list>
#include <optional>
#include <string_view>

#include "text.h"

namespace veltrix::core {

enum class Language { Japanese,
                      English };

// X(key, Japanese, English). "%1", "%2", "%3" stand for what FormatText puts in.
// clang-format off
#define VELTRIX_PANEL_TEXTS(X) \
    /* The window and its menu. */ \
    X(WindowCaption, u"Veltrix by Ormand", u"Veltrix by Ormand") \
    X(MenuFile, u"ファイル(&F)", u"&File") \
    X(MenuLanguage, u"Language / 言語", u"Language / 言語") \
    X(MenuJapanese, u"日本語", u"日本語") \
    X(MenuEnglish, u"English", u"English") \
    X(MenuQuit, u"終了(&X)", u"E&xit") \
    /* Captions of labels and buttons. */ \
    X(OutputRowCaption, u"出力データ　　　　　　　　を", u"Value") \
    X(ReadDataCaption, u"読み取りデータ", u"Read data") \
    X(Port0Output, u"Ｐｏｒｔ０ へ出力", u"Output to Port 0") \
    X(Port1Output, u"Ｐｏｒｔ１ へ出力", u"Output to Port 1") \
    X(WordOutput, u"Ｐｏｒｔ０と１ へ出力", u"Output Ports 0, 1") \
    X(BitOutput, u"ビット単位で出力する", u"Output by bit") \
    X(Port0Check, u"Ｐｏｒｔ０ の出力データを確認する", u"Check Port 0 output data") \
    X(Port1Check, u"Ｐｏｒｔ１ の出力データを確認する", u"Check Port 1 output data") \
    X(WordCheck, u"Ｐｏｒｔ０と１ の出力データを確認する", u"Check Ports 0, 1 output data") \
    X(BitCheck, u"ビット単位で確認する", u"Check by bit") \
    X(Port2Read, u"Ｐｏｒｔ２ 読み取り", u"Read Port 2") \
    X(Port3Read, u"Ｐｏｒｔ３ 読み取り", u"Read Port 3") \
    X(WordRead, u"Ｐｏｒｔ２と３ 読み取り", u"Read Ports 2, 3") \
    X(DelimiterCaption, u"デリミタの選択", u"Delimiter") \
    X(LibraryCaption, u"ＤＬＬの使用開始", u"Start DLL") \
    X(OpenLibrary, u"ＤＬＬ オープン", u"Open DLL") \
    X(CurrentPort, u"現在のポート番号", u"Current port") \
    X(SetPort, u"ポート番号の設定", u"Set port") \
    X(AddressCaption, u"ＩＰアドレス設定", u"IP address") \
    X(BoardAddressCaption, u"Quillet のIPアドレス", u"Quillet IP address") \
    X(SearchByMac, u"ＭＡＣアドレスからＩＰアドレスを探す", u"Find the IP address by MAC") \
    X(MacCaption, u"MACアドレス", u"MAC") \
    X(SendCommand, u"コマンド送信", u"Send") \
    /* Tooltips. */ \
    X(ByteValueTip, u"出力データを入力して下さい（０～２５５ の範囲）", u"Enter the output data (0 to 255)") \
    X(WordValueTip, u"出力データを入力して下さい（０～６５５３５ の範囲）", u"Enter the output data (0 to 65535)") \
    X(AddressTip, u"Quillet のＩＰアドレスを入力して下さい。不明の場合はＭＡＣアドレスから探して下さい。", \
      u"Enter the IP address of the Quillet. If you do not know it, find it by its MAC address.") \
    X(SearchTip, u"Quillet のＩＰアドレスが不明の場合はＭＡＣアドレスから探して下さい。", \
      u"If you do not know the IP address of the Quillet, find it by its MAC address.") \
    X(MacTip, u"Quillet のＭＡＣアドレスを入力して下さい。", u"Enter the MAC address of the Quillet.") \
    /* Log lines. */ \
    X(ReadCommandEcho, u"読み取りコマンド = ", u"Read command = ") \
    X(OutputCommandEcho, u"出力コマンド = ", u"Output command = ") \
    X(CommandEcho, u"コマンド = ", u"Command = ") \
    X(ReadOk, u"・・・読み取り成功", u"Read succeeded") \
    X(ReadFailed, u"・・・読み取り失敗", u"Read failed") \
    X(OutputOk, u"・・・出力成功", u"Output succeeded") \
    X(OutputFailed, u"・・・出力失敗", u"Output failed") \
    X(Ok, u"成功", u"succeeded") \
    X(Failed, u"失敗", u"failed") \
    X(ErrorLine, u"　エラー：", u"Error: ") \
    X(ReadingVersion, u"ＤＬＬのバージョンを読み出す・・・", u"Reading the DLL version... ") \
    X(VersionLine, u"　ＤＬＬのバージョン = ", u"DLL version = ") \
    X(SearchingByMac, u"ＭＡＣアドレスからＩＰアドレスを検索・・・", u"Searching the IP address by MAC address... ") \
    X(FoundAddressLine, u"　ＩＰアドレス = ", u"IP address = ") \
    X(ReplyLine, u"　応答データ = ", u"Reply = ") \
    X(IpAddressLine, u"IP ADDRESS =", u"IP ADDRESS =") \
    X(MacAddressLine, u"MAC ADDRESS =", u"MAC ADDRESS =") \
    X(EnterAddress, u"IP ADDRESS または MAC ADDRESS を入力して下さい。", \
      u"Please enter the IP ADDRESS or the MAC ADDRESS.") \
    X(MacKeyRefused, u"英字（Ａ～Ｆ）と数字と－とＢＳ以外は入力しないで！", \
      u"Type only the letters A to F, digits, the hyphen and backspace!") \
    X(MacKeyRefusedMore, u"その他の記号もダメよ。", u"No other symbols, please.") \
    X(NotANumber, u"出力データ「%1」は数値でないか範囲外のため、送信しません。", \
      u"Output data \"%1\" is no number or out of range: nothing sent.") \
    X(Refused, u"（%1 の実行中のため、%2 は受け付けません）", u"(%1 is running: %2 refused)") \
    X(NoLibrary, u"ＤＬＬ（Tolvex）が見つからないため呼び出せません（%1）", u"Cannot call the DLL: Tolvex not found (%1)") \
    X(NoFunction, u"ＤＬＬ（%1）に関数 %2 がないため呼び出せません", u"Cannot call %2: not in the DLL (%1)") \
    /* The title while a call runs; a window that cannot be made. */ \
    X(TitleRunning, u" － 実行中：%1（%2 秒）", u" - running: %1 (%2 s)") \
    X(TitleQuitWaits, u" － 終了を待っています", u" - waiting to quit") \
    X(NoWindow, u"ウィンドウを作成できないため、終了します。\n%1 が失敗しました（エラー %2：%3）。", \
      u"Cannot make the window: quitting.\n%1 failed (error %2: %3).") \
    X(NoDetails, u"詳細不明", u"no details") \
    X(Usage, u"Veltrix_v3 [--address IP] [--port N] [--library FILE] [--lang ja|en] [--blocking] [--trace FILE]", \
      u"Veltrix_v3 [--address IP] [--port N] [--library FILE] [--lang ja|en] [--blocking] [--trace FILE]")
// clang-format on

enum class TextKey {
    None,  // no text (a control without a caption or a tooltip)
#define VELTRIX_TEXT_KEY(key, ja, en) key,
    VELTRIX_PANEL_TEXTS(VELTRIX_TEXT_KEY)
#undef VELTRIX_TEXT_KEY
};

// The text of key in a language; empty for TextKey::None.
const Text &PanelText(TextKey key, Language language);
// The text with "%1", "%2", ... replaced by the arguments in order.
Text FormatText(TextKey key, Language language, std::initializer_list<Text> arguments);

// "ja" and "en", as --lang takes them; nothing for any other code.
std::optional<Language> LanguageFromCode(std::string_view code);

}  // namespace veltrix::core

#endif
