; What the setup and its uninstaller share: the build settings, the names,
; the registry entry, the exit codes, the Start-menu folder and the includes.
; build-setup.sh gives TOLVEX_FILE_LISTS (the generated files.nsh) and
; TOLVEX_OUT_DIR.
Unicode true
ManifestSupportedOS all
ManifestDPIAware true
; Per-machine: Program Files, the system folders, HKLM, the system PATH.
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "${TOLVEX_FILE_LISTS}"

!define TOLVEX_PUBLISHER "The Tolvex developers"
; The "Apps & features" entry, in the 64-bit registry view on 64-bit Windows.
; Besides the standard values it holds the setup's own records (Tolvex*):
; the version as numbers, the components, the PATH entry and the system
; DLLs it added (their version and size, to know them again).
!define TOLVEX_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvex"
!define TOLVEX_ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define TOLVEX_START_MENU "$SMPROGRAMS\Tolvex"
; The folder under the install folder that holds tolvex.exe alone and joins the PATH.
!define TOLVEX_PATH_FOLDER "bin"

; Exit codes of the setup and of uninstall.exe (docs/windows-setup.md).
!define TOLVEX_EXIT_CANCELLED 1
!define TOLVEX_EXIT_FAILED 2
!define TOLVEX_EXIT_NEWER_INSTALLED 3
!define TOLVEX_EXIT_BAD_SWITCH 4
!define TOLVEX_EXIT_NOT_ADMIN 5
!define TOLVEX_EXIT_RESTART_NEEDED 3010

Name "Tolvex ${TOLVEX_SETUP_VERSION}"
BrandingText "Tolvex ${TOLVEX_SETUP_VERSION}"
ShowInstDetails show

VIProductVersion "${TOLVEX_SETUP_VERSION_NUMBER}"
VIFileVersion "${TOLVEX_SETUP_VERSION_NUMBER}"
VIAddVersionKey /LANG=1033 "ProductName" "Tolvex"
VIAddVersionKey /LANG=1033 "CompanyName" "${TOLVEX_PUBLISHER}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${TOLVEX_SETUP_VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${TOLVEX_SETUP_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence, the Tolvex developers"

; The Start-menu folder, one line per shortcut, for both creating and removing:
; !insertmacro TolvexShortcuts OPERATION (a macro NAME TARGET PARAMETERS DESCRIPTION).
!macro TolvexShortcuts OPERATION
  !insertmacro ${OPERATION} "Veltrix_v3" "$INSTDIR\Veltrix_v3.exe" "" "$(ShortcutPanel)"
  !insertmacro ${OPERATION} "Veltrix_v3 demo" "$INSTDIR\Veltrix_v3-demo.bat" "" "$(ShortcutDemo)"
  !insertmacro ${OPERATION} "README" "$INSTDIR\README.txt" "" "$(ShortcutReadme)"
  !insertmacro ${OPERATION} "API reference" "$WINDIR\notepad.exe" '"$INSTDIR\doc\api.md"' "$(ShortcutApi)"
  !insertmacro ${OPERATION} "Uninstall Tolvex" "$INSTDIR\uninstall.exe" "" "$(ShortcutUninstall)"
!macroend
!macro TolvexCreateShortcut NAME TARGET PARAMETERS DESCRIPTION
  CreateShortcut "${TOLVEX_START_MENU}\${NAME}.lnk" "${TARGET}" '${PARAMETERS}' "" "" SW_SHOWNORMAL "" "${DESCRIPTION}"
!macroend
!macro TolvexRemoveShortcut NAME TARGET PARAMETERS DESCRIPTION
  Delete "${TOLVEX_START_MENU}\${NAME}.lnk"
!macroend

; The per-machine context: all users' Start menu, the native registry view.
; A token without administrator rights ends the program (exit code 5).
!macro TolvexMachineContext
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP|MB_OK "$(NeedAdmin)" /SD IDOK
    SetErrorLevel ${TOLVEX_EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
!macroend

; The notes of this run for the last page, in the user's language; and the
; log: each line on the details list and, while the setup runs, in
; $INSTDIR\setup.log (UTF-16, English).
Var Notes
Var LogHandle
!macro TolvexLog TEXT
  DetailPrint "${TEXT}"
  ${If} $LogHandle != ""
    FileWriteUTF16LE $LogHandle "${TEXT}$\r$\n"
  ${EndIf}
!macroend
