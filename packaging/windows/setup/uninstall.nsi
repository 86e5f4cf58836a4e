; uninstall.exe: removes what the setup of the same build installed, from the
; same file lists, and nothing else (docs/windows-setup.md).
;
;   uninstall.exe [/S]           /S: without a window
;   uninstall.exe /S /UPGRADE    how a setup runs the installed version's
;                                uninstaller before it installs: the system
;                                DLLs, the PATH entry and uninstall.exe itself
;                                stay for that setup to keep, replace or remove
;   COPY /S /REMOVE-AFTER=HANDLE [/AT-RESTART] /FOLDER=DIR   a copy in the temporary folder
;                                that removes uninstall.exe once it has ended
;                                (RemoveSelf)
;
; It is a program of its own rather than an NSIS uninstaller, which starts a
; copy of itself from the temporary folder and ends at once: this one does
; the work itself, so the caller can wait for it and has its exit code.
!include "common.nsh"
OutFile "${TOLVEX_UNINSTALLER}"
Caption "$(^UninstallCaption)"
InstallButtonText "$(^UninstallBtn)"

Var Upgrade   ; 1 under /UPGRADE

VIAddVersionKey /LANG=1033 "FileDescription" "Tolvex uninstaller"

!define TOLVEX_PATH_REMOVE_ONLY
!include "path_entry.nsh"
!include "system_dll.nsh"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
; MUI's uninstaller texts, on the pages of this program
!define MUI_UNWELCOMEPAGE
!define MUI_UNINSTFILESPAGE
!define MUI_UNFINISHPAGE
!define MUI_WELCOMEPAGE_TITLE "$(MUI_UNTEXT_WELCOME_INFO_TITLE)"
!define MUI_WELCOMEPAGE_TEXT "$(MUI_UNTEXT_WELCOME_INFO_TEXT)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "$(MUI_UNTEXT_UNINSTALLING_TITLE)"
!define MUI_PAGE_HEADER_SUBTEXT "$(MUI_UNTEXT_UNINSTALLING_SUBTITLE)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(MUI_UNTEXT_FINISH_TITLE)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(MUI_UNTEXT_FINISH_SUBTITLE)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(MUI_UNTEXT_ABORT_TITLE)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(MUI_UNTEXT_ABORT_SUBTITLE)"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(MUI_UNTEXT_FINISH_INFO_TITLE)"
!define MUI_FINISHPAGE_TEXT "$(UninstallFinishText)"
!define MUI_FINISHPAGE_TEXT_REBOOT "$(MUI_UNTEXT_FINISH_INFO_REBOOT)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!include "texts.nsh"

; How the file lists are removed: at once under /UPGRADE (a file in use
; stays, and the setup that follows cannot write it and says so), else a file
; in use at the next restart, and its folder with it.
!macro TolvexDeleteNow FILE
  Delete "${FILE}"
!macroend
!macro TolvexRemoveFolderNow FOLDER
  RMDir "${FOLDER}"
!macroend
!macro TolvexDeleteOrAtRestart FILE
  Delete /REBOOTOK "${FILE}"
!macroend
!macro TolvexRemoveFolderOrAtRestart FOLDER
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "${FOLDER}"
  ${Else}
    RMDir "${FOLDER}"
  ${EndIf}
!macroend

Section "-remove"
  !insertmacro TolvexShortcuts TolvexRemoveShortcut
  RMDir "${TOLVEX_START_MENU}"
  ${If} $Upgrade = 1
    !insertmacro TolvexRemovePrograms TolvexDeleteNow TolvexRemoveFolderNow
    !insertmacro TolvexRemoveSdk TolvexDeleteNow TolvexRemoveFolderNow
    Delete "$INSTDIR\setup.log"
    Return
  ${EndIf}
  !insertmacro TolvexRemovePrograms TolvexDeleteOrAtRestart TolvexRemoveFolderOrAtRestart
  !insertmacro TolvexRemoveSdk TolvexDeleteOrAtRestart TolvexRemoveFolderOrAtRestart
  Delete "$INSTDIR\setup.log"

  ReadRegStr $PathEntry HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexPathEntry"
  ${If} $PathEntry != ""
    Call TolvexPathRemove
    !insertmacro TolvexLog "PATH entry $PathEntry: $PathResult"
    ${If} $PathResult == "failed"
      StrCpy $Notes "$Notes$(PathNotRemovedNote)"
    ${EndIf}
  ${EndIf}
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    StrCpy $DllFolder "$WINDIR\System32"
    ReadRegStr $DllRecord HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll64"
    Call TolvexRemoveSystemDll
    ${EnableX64FSRedirection}
    StrCpy $DllFolder "$WINDIR\SysWOW64"
  ${Else}
    StrCpy $DllFolder "$SYSDIR"
  ${EndIf}
  ReadRegStr $DllRecord HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll32"
  Call TolvexRemoveSystemDll
  DeleteRegKey HKLM "${TOLVEX_UNINSTALL_KEY}"

  ; A name at the top of the folder that the setup does not use is the user's.
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      ClearErrors
      ${WordFind} "${TOLVEX_TOP_NAMES}" "|$1|" "E+1{" $2
      ${If} ${Errors}
        StrCpy $Notes "$Notes$(UserFilesNote)"
        !insertmacro TolvexLog "left in $INSTDIR: $1 and what else the setup did not install"
        ${Break}
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  Call RemoveSelf
SectionEnd

; A running program cannot delete its own file. A copy of this one in the
; temporary folder waits until this one has ended, then deletes it and the
; folder (when empty) and leaves itself to the next restart, as NSIS's own
; uninstallers do with theirs; so a caller that waits for uninstall.exe has
; its exit code. Where the copy cannot start, uninstall.exe and the folder go
; at the next restart.
!define TOLVEX_SYNCHRONIZE 0x00100000
!define TOLVEX_MOVEFILE_DELAY_UNTIL_REBOOT 4
Function RemoveSelf
  GetTempFileName $0
  Delete $0
  StrCpy $0 "$0.exe"
  StrCpy $2 "$EXEPATH"
  System::Call 'kernel32::CopyFileW(w r2, w r0, i 1) i .r1'
  ${If} $1 <> 0
    ; an inheritable handle of this process for the copy to wait on
    System::Call 'kernel32::GetCurrentProcess() p .r3'
    System::Call 'kernel32::DuplicateHandle(p r3, p r3, p r3, *p .r4, i ${TOLVEX_SYNCHRONIZE}, i 1, i 0) i .r1'
    StrCpy $5 '"$0" /S /REMOVE-AFTER=$4'
    ${If} ${RebootFlag}
      StrCpy $5 '$5 /AT-RESTART'
    ${EndIf}
    StrCpy $5 '$5 /FOLDER="$INSTDIR"'
    System::Call '*(&l4, p 0, p 0, p 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, &i2 0, &i2 0, p 0, p 0, p 0, p 0) p .r6'
    System::Call '*(p 0, p 0, i 0, i 0) p .r7'
    System::Call 'kernel32::CreateProcessW(p 0, w r5, p 0, p 0, i 1, i 0, p 0, p 0, p r6, p r7) i .r1'
    ${If} $1 <> 0
      System::Call '*$7(p .r8, p .r9)'
      System::Call 'kernel32::CloseHandle(p r8)'
      System::Call 'kernel32::CloseHandle(p r9)'
    ${EndIf}
    System::Free $6
    System::Free $7
  ${EndIf}
  ${If} $1 = 0
    Delete $0
    System::Call 'kernel32::MoveFileExW(w r2, p 0, i ${TOLVEX_MOVEFILE_DELAY_UNTIL_REBOOT}) i'
    StrCpy $2 "$INSTDIR"
    System::Call 'kernel32::MoveFileExW(w r2, p 0, i ${TOLVEX_MOVEFILE_DELAY_UNTIL_REBOOT}) i'
    !insertmacro TolvexLog "uninstall.exe and the folder go at the next restart"
  ${EndIf}
FunctionEnd

; The copy of RemoveSelf: /REMOVE-AFTER=HANDLE [/AT-RESTART] /FOLDER=DIR. With
; /AT-RESTART (files in use go at the restart) the folder goes then too.
Function RemoveAfterEnd
  ${GetOptions} $0 "/FOLDER=" $2
  System::Call 'kernel32::WaitForSingleObject(p r1, i 60000) i'
  Delete "$2\uninstall.exe"
  ClearErrors
  ${GetOptions} $0 "/AT-RESTART" $3
  ${If} ${Errors}
    RMDir "$2"
  ${Else}
    RMDir /REBOOTOK "$2"
  ${EndIf}
  StrCpy $3 "$EXEPATH"
  System::Call 'kernel32::MoveFileExW(w r3, p 0, i ${TOLVEX_MOVEFILE_DELAY_UNTIL_REBOOT}) i'
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVE-AFTER=" $1
  ${IfNot} ${Errors}
    Call RemoveAfterEnd
    Quit
  ${EndIf}
  !insertmacro TolvexMachineContext
  StrCpy $INSTDIR $EXEDIR
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/UPGRADE" $1
  ${IfNot} ${Errors}
    StrCpy $Upgrade 1
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${TOLVEX_EXIT_RESTART_NEEDED}
  ${EndIf}
FunctionEnd
