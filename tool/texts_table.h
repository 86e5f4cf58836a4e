// The tool's own texts, one row each: its name, the English text, the
// Japanese text (UTF-8). {1}, {2}, ... stand for the values put in; both
// languages use the same ones. Board replies, data and the files the tool
// writes are not texts of this table: they are the same in every language.
//
// TOLVEX_TOOL_TEXTS(X) expands X(Name, english, japanese) once per row.
#ifndef TOLVEX_TOOL_TEXTS_TABLE_H
#define TOLVEX_TOOL_TEXTS_TABLE_H

/* clang-format off */
#define TOLVEX_TOOL_TEXTS(X) \
    /* A failed library call: code, name, the library's message in this language. */ \
    X(ResultLine, "{1} {2}: {3}", "{1} {2} {3}") \
    /* Options and arguments. */ \
    X(OptionNeedsValue, "option {1} needs a value", "オプション {1} には値が必要です") \
    X(UnknownOption, "unknown option {1}", "不明なオプション {1} です") \
    X(OptionGivenTwice, "option {1} given twice", "オプション {1} が 2 回指定されています") \
    X(OptionTakesNoValue, "option {1} takes no value", "オプション {1} は値を取りません") \
    X(NeedsFileName, "{1} needs a file name", "{1} にはファイル名が必要です") \
    X(MissingArguments, "missing arguments; usage: {1}", "引数が足りません。使い方: {1}") \
    X(UnexpectedArgument, "unexpected argument \"{1}\"; usage: {2}", "余分な引数 \"{1}\" があります。使い方: {2}") \
    X(UnknownCommand, "unknown command \"{1}\" (tolvex --help lists them)", \
      "不明なコマンド \"{1}\" です（一覧は tolvex --help）") \
    X(SubcommandMissing, "{1} takes {2} (tolvex {1} --help)", "{1} には {2}を指定してください（tolvex {1} --help）") \
    X(SubcommandWrong, "{1} takes {2}, not \"{3}\"", "{1} には {2}を指定してください（\"{3}\" は不可）") \
    X(AdSubcommands, "settings, set, read or log", "settings、set、read、log のいずれか") \
    X(DaSubcommands, "set, get or offset-binary", "set、get、offset-binary のいずれか") \
    X(PinModes, "out, inout, in or raw", "out、inout、in、raw のいずれか") \
    X(WordSides, "out or in", "out、in のいずれか") \
    X(TraceSubcommands, "summary", "summary") \
    X(LanguageWrong, "--lang takes ja or en, not \"{1}\"", "--lang には ja か en を指定してください（\"{1}\" は不可）") \
    /* Values. */ \
    X(NotAWholeNumber, "{1} must be a whole number from {2} to {3}, not \"{4}\"", \
      "{1}: {2} から {3} までの整数で指定してください（\"{4}\" は不可）") \
    X(NotADuration, "{1} must be a duration such as 500ms, 2s, 10m or 1h, not \"{2}\"", \
      "{1}: 500ms、2s、10m、1h のような時間で指定してください（\"{2}\" は不可）") \
    X(NotADeviceAddress, \
      "\"{1}\" is no device address (a dotted IPv4 address, or a host name of at most 16 characters 0-9, A-F " \
      "and \".\" that resolves)", \
      "\"{1}\" はデバイスアドレスではありません（ドット区切りの IPv4 アドレス、または 0-9、A-F と \".\" から" \
      "なる 16 文字以内の、名前解決できるホスト名）") \
    X(NotAnIpAddress, "\"{1}\" is not a valid IP address (four decimal parts 0-255, as 192.168.16.100)", \
      "\"{1}\" は正しい IP アドレスではありません（0-255 の 10 進数を 4 つ、例: 192.168.16.100）") \
    X(NotAMacAddress, \
      "\"{1}\" is no MAC address (six upper-case hexadecimal pairs joined by \"-\" or \":\", as 00-20-4A-BF-35-18)", \
      "\"{1}\" は MAC アドレスではありません（大文字の 16 進数 2 桁を 6 組、\"-\" か \":\" でつないだもの、" \
      "例: 00-20-4A-BF-35-18）") \
    X(BadChannels, "channels must be numbers 1-{1} or ranges such as 1-4, joined by \",\", not \"{2}\"", \
      "チャンネルは 1-{1} の番号か 1-4 のような範囲を \",\" でつないで指定してください（\"{2}\" は不可）") \
    X(ChannelTwice, "channel {1} is given twice in \"{2}\"", "チャンネル {1} が \"{2}\" の中で 2 回指定されています") \
    X(BadDelimiter, "--delimiter takes lf, cr, crlf or eot, not \"{1}\"", \
      "--delimiter には lf、cr、crlf、eot のいずれかを指定してください（\"{1}\" は不可）") \
    X(LoneBackslash, "the text ends with a lone backslash (write \\\\ for one)", \
      "テキストが単独のバックスラッシュで終わっています（バックスラッシュ 1 文字は \\\\ と書きます）") \
    X(HexEscape, "\\x takes two hexadecimal digits, as \\x04", "\\x の後には 16 進数 2 桁が必要です（例: \\x04）") \
    X(UnknownEscape, "unknown escape \\{1} (known: \\r \\n \\t \\\\ \\xNN)", \
      "不明なエスケープ \\{1} です（使えるもの: \\r \\n \\t \\\\ \\xNN）") \
    X(PortsAreInputs, "ports 2 and 3 are inputs: they cannot be written", "ポート 2 と 3 は入力です。書き込みはできません") \
    X(BadBit, "the bit must be BIT00 to BIT07 or BIT10 to BIT17, not \"{1}\"", \
      "ビットは BIT00-BIT07 か BIT10-BIT17 で指定してください（\"{1}\" は不可）") \
    X(CyclicTakesTwo, "--cyclic takes two digits A,B (0-15 each)", "--cyclic には 2 つの数 A,B（それぞれ 0-15）を指定してください") \
    X(AdSetNeedsSetting, "ad set needs at least one setting (see ad set --help)", \
      "ad set には設定を 1 つ以上指定してください（ad set --help を参照）") \
    X(AdLogNeedsEvery, "ad log needs --every DURATION (such as 500ms)", "ad log には --every DURATION（例: 500ms）が必要です") \
    X(CountOrFor, "give --count or --for, not both", "--count と --for はどちらか一方だけを指定してください") \
    /* The values that the checks above name ({1} of NotAWholeNumber). */ \
    X(ThePort, "the port", "ポート") \
    X(ThePortValue, "the port value", "ポートの値") \
    X(TheWordValue, "the word value", "ワードの値") \
    X(TheBitState, "the bit state", "ビットの状態") \
    X(TheOutputValue, "the output value", "出力の値") \
    X(ADaValue, "a DA value", "DA の値") \
    X(TheDaChannel, "the DA channel", "DA のチャンネル") \
    X(TheOffsetBinarySetting, "the offset-binary setting", "オフセットバイナリの設定") \
    X(ThePinValue, "the pin value", "ピンの値") \
    X(TheListenPort, "the listen port", "待ち受けポート") \
    /* Failures of the tool's own and notes on standard error. */ \
    X(BlockEndsShort, "the block of {1} bytes ends after {2} (raise --max)", \
      "{1} バイトのブロックが {2} バイトで途切れています（--max を大きくしてください）") \
    X(CannotWrite, "cannot write {1}", "{1} に書き込めません") \
    X(CannotTrace, "cannot trace to {1}: {2}", "{1} にトレースを書けません: {2}") \
    X(CannotRead, "cannot read {1}", "{1} を読めません") \
    X(AdLogSummary, "{1} rows, {2} failed readings", "{1} 行、読み取りの失敗 {2} 回") \
    X(AdLogSummaryStopped, "{1} rows, {2} failed readings, stopped by Ctrl-C", \
      "{1} 行、読み取りの失敗 {2} 回、Ctrl-C で停止") \
    X(ScanSummary, "{1} modules", "モジュール {1} 台") \
    X(ScanSummaryOverflow, "{1} modules, {2} more not listed", "モジュール {1} 台、ほかに一覧に入らなかったもの {2} 台") \
    /* tolvex serve: its command line and what it tells on the console. */ \
    X(ServeNeedsConfig, "serve needs --config FILE", "serve には --config FILE が必要です") \
    X(ServeListenForm, "--listen takes ADDRESS:PORT, not \"{1}\"", \
      "--listen には ADDRESS:PORT を指定してください（\"{1}\" は不可）") \
    X(ServeControlNeedsToken, \
      "--allow-control on {1} needs a \"token\" in the config: a token printed here could not be kept from the network", \
      "{1} で --allow-control を使うには設定ファイルに \"token\" が必要です（ここに表示するトークンはネットワークから守れません）") \
    X(ServeBadConfig, "the config cannot be used: {1}", "設定ファイルを使えません: {1}") \
    X(ServeListening, "{1} board(s), listening on {2}", "ボード {1} 台、{2} で待ち受けています") \
    X(ServeControlToken, "control is on; token (header X-Tolvex-Token): {1}", \
      "制御が有効です。トークン（X-Tolvex-Token ヘッダー）: {1}") \
    X(ServeControlTokenFromConfig, "control is on; token from the config", "制御が有効です。トークンは設定ファイルのものです") \
    X(ServeWorkerEnded, "the worker of board {1} ended (status {2}); it starts again", \
      "ボード {1} のワーカーが終了しました（状態 {2}）。もう一度起動します") \
    X(ServeWorkerFailed, "board {1}: {2}", "ボード {1}: {2}") \
    X(ServeStopped, "stopped", "停止しました")
/* clang-format on */

#endif
