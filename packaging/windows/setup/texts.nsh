; The texts that the setup and its uninstaller share, English and Japanese;
; NSIS shows the language of the Windows user interface (English for any
; other). Included after the MUI_LANGUAGE lines and the variables they name.

; ---- Start menu ---------------------------------------------------------------
LangString ShortcutPanel ${LANG_ENGLISH} "The Veltrix_v3 test panel"
LangString ShortcutPanel ${LANG_JAPANESE} "Veltrix_v3 テストパネル"
LangString ShortcutDemo ${LANG_ENGLISH} "Veltrix_v3 against the board simulator: no board needed"
LangString ShortcutDemo ${LANG_JAPANESE} "ボードシミュレータにつないだ Veltrix_v3（ボード不要）"
LangString ShortcutReadme ${LANG_ENGLISH} "Tolvex for Windows: files, bitness, calling conventions"
LangString ShortcutReadme ${LANG_JAPANESE} "Windows 版 Tolvex の説明（ファイル、ビット数、呼び出し規約）"
LangString ShortcutApi ${LANG_ENGLISH} "The API reference: every function of Tolvex.dll"
LangString ShortcutApi ${LANG_JAPANESE} "API リファレンス（Tolvex.dll の全関数）"
LangString ShortcutUninstall ${LANG_ENGLISH} "Removes Tolvex from this computer"
LangString ShortcutUninstall ${LANG_JAPANESE} "Tolvex をこのコンピュータから削除します"

; ---- Messages and notes (each note begins with an empty line) ------------------
LangString NeedAdmin ${LANG_ENGLISH} "Tolvex is installed for all users of this computer, which needs administrator rights.$\r$\nStart the program again as an administrator."
LangString NeedAdmin ${LANG_JAPANESE} "Tolvex はこのコンピュータのすべてのユーザー向けにインストールするため、管理者権限が必要です。$\r$\n管理者として実行し直してください。"
LangString DllRemovedAtRestartNote ${LANG_ENGLISH} "$\r$\n$\r$\n$DllFile is in use; it is removed when Windows restarts."
LangString DllRemovedAtRestartNote ${LANG_JAPANESE} "$\r$\n$\r$\n$DllFile は使用中のため、Windows の再起動時に削除します。"
LangString DllLeftNote ${LANG_ENGLISH} "$\r$\n$\r$\n$DllFile is no longer the file the setup installed and has been left."
LangString DllLeftNote ${LANG_JAPANESE} "$\r$\n$\r$\n$DllFile はセットアップがインストールしたファイルではなくなっているため、残しました。"
LangString UserFilesNote ${LANG_ENGLISH} "$\r$\n$\r$\n$INSTDIR holds files that the setup did not install; they have been left there."
LangString UserFilesNote ${LANG_JAPANESE} "$\r$\n$\r$\n$INSTDIR にはセットアップがインストールしていないファイルがあるため、それらは残しました。"
LangString UninstallFinishText ${LANG_ENGLISH} "$(^NameDA) has been uninstalled from your computer.$Notes$\r$\n$\r$\nClick Finish to close this program."
LangString UninstallFinishText ${LANG_JAPANESE} "$(^NameDA) はこのコンピュータからアンインストールされました。$Notes$\r$\n$\r$\n「完了」をクリックしてこのプログラムを閉じてください。"
LangString PathNotRemovedNote ${LANG_ENGLISH} "$\r$\n$\r$\n$PathEntry could not be removed from the system PATH: remove it by hand."
LangString PathNotRemovedNote ${LANG_JAPANESE} "$\r$\n$\r$\nシステムの PATH から $PathEntry を削除できませんでした。手動で削除してください。"
