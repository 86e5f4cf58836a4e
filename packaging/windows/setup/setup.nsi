; Tolvex-VERSION-setup.exe: one setup for 32- and 64-bit Windows
; (docs/windows-setup.md). build-setup.sh makes it, after the uninstaller.
!include "common.nsh"
OutFile "${TOLVEX_OUT_DIR}\Tolvex-${TOLVEX_SETUP_VERSION}-setup.exe"
VIAddVersionKey /LANG=1033 "FileDescription" "Tolvex setup"

Var PreviousDir         ; the install folder of the installed version, "" for none
Var PreviousVersion     ; its version text
Var PreviousNumber      ; and as numbers
Var PreviousExit        ; the exit code of its uninstaller
Var PreviousPathEntry   ; the records of what it added to the system
Var PreviousDll64
Var PreviousDll32
Var Component           ; a name of /COMPONENTS=
Var PathRecord          ; what this run leaves recorded
Var Dll64Record
Var Dll32Record

!include "path_entry.nsh"
!include "system_dll.nsh"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!include "texts.nsh"
!include "setup_texts.nsh"

; ---- Before anything is installed ------------------------------------------
; The installed version (if any) is removed by its own uninstaller, which
; leaves its uninstall.exe, the system DLLs and the PATH entry to this setup
; (/UPGRADE): this one installs or keeps them, or removes what is not chosen
; again.
Section "-previous"
  ${If} $PreviousDir != ""
  ${AndIf} ${FileExists} "$PreviousDir\uninstall.exe"
    DetailPrint "removing Tolvex $PreviousVersion from $PreviousDir"
    ClearErrors
    ExecWait '"$PreviousDir\uninstall.exe" /S /UPGRADE' $PreviousExit
    ${If} ${Errors}
      StrCpy $PreviousExit "-"
    ${EndIf}
    ${If} $PreviousExit != 0
    ${AndIf} $PreviousExit != ${TOLVEX_EXIT_RESTART_NEEDED}
      MessageBox MB_ICONSTOP|MB_OK "$(PreviousNotRemoved)" /SD IDOK
      SetErrorLevel ${TOLVEX_EXIT_FAILED}
      Abort "$(PreviousNotRemoved)"
    ${EndIf}
    ${If} $PreviousExit = ${TOLVEX_EXIT_RESTART_NEEDED}
      SetRebootFlag true
    ${EndIf}
    Delete "$PreviousDir\uninstall.exe"
    RMDir "$PreviousDir"
  ${EndIf}
  SetOutPath "$INSTDIR"
  FileOpen $LogHandle "$INSTDIR\setup.log" w
  FileWriteUTF16LE /BOM $LogHandle ""
  !insertmacro TolvexLog "Tolvex ${TOLVEX_SETUP_VERSION} setup in $INSTDIR"
  ${If} $PreviousDir != ""
    !insertmacro TolvexLog "replaces Tolvex $PreviousVersion of $PreviousDir (its uninstaller ended with $PreviousExit)"
  ${EndIf}
  File "/oname=$INSTDIR\uninstall.exe" "${TOLVEX_UNINSTALLER}"
SectionEnd

; ---- The components ----------------------------------------------------------
Section "$(ComponentPrograms)" SecPrograms
  ${If} ${RunningX64}
    !insertmacro TolvexInstallProgramsX64
  ${Else}
    !insertmacro TolvexInstallProgramsX86
  ${EndIf}
  CreateDirectory "${TOLVEX_START_MENU}"
  SetOutPath "$INSTDIR"
  !insertmacro TolvexShortcuts TolvexCreateShortcut
  !insertmacro TolvexLog "programs in $INSTDIR, shortcuts in ${TOLVEX_START_MENU}"
SectionEnd

Section "$(ComponentSystemDll)" SecSystemDll
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro TolvexInstallSystemDll "${TOLVEX_DLL_X64}" "$WINDIR\System32" ${TOLVEX_DLL_X64_SIZE}
    StrCpy $Dll64Record $DllRecord
    ${EnableX64FSRedirection}
    !insertmacro TolvexInstallSystemDll "${TOLVEX_DLL_X86}" "$WINDIR\SysWOW64" ${TOLVEX_DLL_X86_SIZE}
  ${Else}
    !insertmacro TolvexInstallSystemDll "${TOLVEX_DLL_X86}" "$SYSDIR" ${TOLVEX_DLL_X86_SIZE}
  ${EndIf}
  StrCpy $Dll32Record $DllRecord
SectionEnd

Section /o "$(ComponentSdk)" SecSdk
  !insertmacro TolvexInstallSdk
  !insertmacro TolvexLog "development files in $INSTDIR\sdk"
SectionEnd

Section /o "$(ComponentPath)" SecPath
  StrCpy $PathEntry "$INSTDIR\${TOLVEX_PATH_FOLDER}"
  ${If} $PreviousPathEntry != ""
  ${AndIf} $PreviousPathEntry != $PathEntry
    StrCpy $PathEntry $PreviousPathEntry
    Call TolvexPathRemove
    !insertmacro TolvexLog "PATH entry $PreviousPathEntry: $PathResult"
    StrCpy $PreviousPathEntry ""
    StrCpy $PathEntry "$INSTDIR\${TOLVEX_PATH_FOLDER}"
  ${EndIf}
  Call TolvexPathAdd
  !insertmacro TolvexLog "PATH entry $PathEntry: $PathResult"
  ${If} $PathResult == "added"
    StrCpy $PathRecord $PathEntry
  ${ElseIf} $PathResult == "present"
    ; ours when the installed version added it
    StrCpy $PathRecord $PreviousPathEntry
  ${Else}
    StrCpy $Notes "$Notes$(PathFailedNote)"
  ${EndIf}
  StrCpy $PreviousPathEntry ""
SectionEnd

; ---- Afterwards: what is no longer chosen, the registry entry ------------------
Section "-records"
  ; what the installed version added and this one does not keep
  ${If} $PreviousPathEntry != ""
    StrCpy $PathEntry $PreviousPathEntry
    Call TolvexPathRemove
    !insertmacro TolvexLog "PATH entry $PathEntry: $PathResult"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecSystemDll}
    ${If} ${RunningX64}
      ${DisableX64FSRedirection}
      StrCpy $DllFolder "$WINDIR\System32"
      StrCpy $DllRecord $PreviousDll64
      Call TolvexRemoveSystemDll
      ${EnableX64FSRedirection}
      StrCpy $DllFolder "$WINDIR\SysWOW64"
    ${Else}
      StrCpy $DllFolder "$SYSDIR"
    ${EndIf}
    StrCpy $DllRecord $PreviousDll32
    Call TolvexRemoveSystemDll
  ${EndIf}

  DeleteRegKey HKLM "${TOLVEX_UNINSTALL_KEY}"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "DisplayName" "Tolvex"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "DisplayVersion" "${TOLVEX_SETUP_VERSION}"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "Publisher" "${TOLVEX_PUBLISHER}"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${TOLVEX_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${TOLVEX_UNINSTALL_KEY}" "NoRepair" 1
  ${WordFind} "${TOLVEX_SETUP_VERSION_NUMBER}" "." "+1" $0
  WriteRegDWORD HKLM "${TOLVEX_UNINSTALL_KEY}" "VersionMajor" $0
  ${WordFind} "${TOLVEX_SETUP_VERSION_NUMBER}" "." "+2" $0
  WriteRegDWORD HKLM "${TOLVEX_UNINSTALL_KEY}" "VersionMinor" $0
  ; the installed size in KiB: the chosen components, the system DLLs that
  ; are the setup's, the uninstaller
  SectionGetSize ${SecPrograms} $1
  SectionGetSize ${SecSdk} $3
  ${GetSize} "$INSTDIR" "/M=uninstall.exe /S=0K /G=0" $4 $5 $6
  StrCpy $0 $4
  StrCpy $2 0
  ${If} $Dll64Record != ""
    IntOp $2 $2 + ${TOLVEX_DLL_X64_SIZE}
  ${EndIf}
  ${If} $Dll32Record != ""
    IntOp $2 $2 + ${TOLVEX_DLL_X86_SIZE}
  ${EndIf}
  IntOp $2 $2 + 1023
  IntOp $2 $2 / 1024
  IntOp $0 $0 + $2
  StrCpy $5 ""
  ${If} ${SectionIsSelected} ${SecPrograms}
    IntOp $0 $0 + $1
    StrCpy $5 "$5,programs"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecSystemDll}
    StrCpy $5 "$5,dll"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecSdk}
    IntOp $0 $0 + $3
    StrCpy $5 "$5,sdk"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecPath}
    StrCpy $5 "$5,path"
  ${EndIf}
  StrCpy $5 $5 "" 1
  WriteRegDWORD HKLM "${TOLVEX_UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexVersionNumber" "${TOLVEX_SETUP_VERSION_NUMBER}"
  WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexComponents" "$5"
  ${If} $PathRecord != ""
    WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexPathEntry" "$PathRecord"
  ${EndIf}
  ${If} $Dll64Record != ""
    WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll64" "$Dll64Record"
  ${EndIf}
  ${If} $Dll32Record != ""
    WriteRegStr HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll32" "$Dll32Record"
  ${EndIf}
  !insertmacro TolvexLog "components: $5"
  ${If} ${RebootFlag}
    !insertmacro TolvexLog "a restart of Windows completes the installation"
  ${EndIf}
  FileClose $LogHandle
  StrCpy $LogHandle ""
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} "$(DescriptionPrograms)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSystemDll} "$(DescriptionSystemDll)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSdk} "$(DescriptionSdk)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "$(DescriptionPath)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ---- Start ----------------------------------------------------------------------
Function .onInit
  !insertmacro TolvexMachineContext
  ReadRegStr $PreviousDir HKLM "${TOLVEX_UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $PreviousVersion HKLM "${TOLVEX_UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $PreviousNumber HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexVersionNumber"
  ReadRegStr $PreviousPathEntry HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexPathEntry"
  ReadRegStr $PreviousDll64 HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll64"
  ReadRegStr $PreviousDll32 HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexSystemDll32"
  ${If} $PreviousNumber != ""
    ${VersionCompare} "$PreviousNumber" "${TOLVEX_SETUP_VERSION_NUMBER}" $0
    ${If} $0 = 1
      MessageBox MB_ICONSTOP|MB_OK "$(NewerInstalled)" /SD IDOK
      SetErrorLevel ${TOLVEX_EXIT_NEWER_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
  ; /D= names the folder; otherwise that of the installed version, or Program Files.
  ${If} $INSTDIR == ""
    ${If} $PreviousDir != ""
      StrCpy $INSTDIR $PreviousDir
    ${ElseIf} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\Tolvex"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\Tolvex"
    ${EndIf}
  ${EndIf}
  ; the sizes of this system's files only
  ${If} ${RunningX64}
    SectionSetSize ${SecPrograms} ${TOLVEX_SIZE_PROGRAMS_X64}
    IntOp $0 ${TOLVEX_DLL_X64_SIZE} + ${TOLVEX_DLL_X86_SIZE}
  ${Else}
    SectionSetSize ${SecPrograms} ${TOLVEX_SIZE_PROGRAMS_X86}
    IntOp $0 ${TOLVEX_DLL_X86_SIZE} + 0
  ${EndIf}
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  SectionSetSize ${SecSystemDll} $0
  SectionSetSize ${SecSdk} ${TOLVEX_SIZE_SDK}
  SectionSetSize ${SecPath} 0
  ; the components: /COMPONENTS=, else those of the installed version, else the defaults
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/COMPONENTS=" $1
  ${IfNot} ${Errors}
    Call SelectComponents
  ${Else}
    ReadRegStr $1 HKLM "${TOLVEX_UNINSTALL_KEY}" "TolvexComponents"
    ${If} $1 != ""
      Call SelectComponents
    ${EndIf}
  ${EndIf}
FunctionEnd

; $1: comma-separated component names; selects exactly those (path brings
; the programs along). An unknown name ends the setup with exit code 4.
Function SelectComponents
  !insertmacro UnselectSection ${SecPrograms}
  !insertmacro UnselectSection ${SecSystemDll}
  !insertmacro UnselectSection ${SecSdk}
  !insertmacro UnselectSection ${SecPath}
  StrCpy $2 0
  StrCpy $Component ""
  ${Do}
    StrCpy $3 $1 1 $2
    IntOp $2 $2 + 1
    ${If} $3 == ","
    ${OrIf} $3 == ""
      ${If} $Component == "programs"
        !insertmacro SelectSection ${SecPrograms}
      ${ElseIf} $Component == "dll"
        !insertmacro SelectSection ${SecSystemDll}
      ${ElseIf} $Component == "sdk"
        !insertmacro SelectSection ${SecSdk}
      ${ElseIf} $Component == "path"
        !insertmacro SelectSection ${SecPath}
      ${ElseIf} $Component != ""
        MessageBox MB_ICONSTOP|MB_OK "$(BadComponents)" /SD IDOK
        SetErrorLevel ${TOLVEX_EXIT_BAD_SWITCH}
        Quit
      ${EndIf}
      StrCpy $Component ""
    ${ElseIf} $3 != " "
      StrCpy $Component "$Component$3"
    ${EndIf}
  ${LoopUntil} $3 == ""
  Call PathNeedsPrograms
FunctionEnd

Function PathNeedsPrograms
  ${If} ${SectionIsSelected} ${SecPath}
    !insertmacro SelectSection ${SecPrograms}
  ${EndIf}
FunctionEnd

Function .onSelChange
  Call PathNeedsPrograms
FunctionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${TOLVEX_EXIT_RESTART_NEEDED}
  ${EndIf}
FunctionEnd
