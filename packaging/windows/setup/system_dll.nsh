; Tolvex.dll in a Windows system folder, where every program that loads it by
; name finds it. The setup puts its DLL there unless the file there has a
; higher version resource; a DLL in use is replaced at the next restart.
; What the setup put there is recorded ("VERSION SIZE"), and the file is
; removed later only while it is still that one.
;
; The caller turns the file system redirection off for the 64-bit System32.

; The version resource of the setup's DLLs (both carry the same).
!getdllversion "${TOLVEX_DLL_X64}" TolvexDll_
!getdllversion "${TOLVEX_DLL_X86}" TolvexDllX86_
!define TOLVEX_DLL_VERSION "${TolvexDll_1}.${TolvexDll_2}.${TolvexDll_3}.${TolvexDll_4}"
!if "${TOLVEX_DLL_VERSION}" != "${TolvexDllX86_1}.${TolvexDllX86_2}.${TolvexDllX86_3}.${TolvexDllX86_4}"
  !error "the 32- and 64-bit Tolvex.dll carry different versions"
!endif
!ifdef TOLVEX_SETUP_RELEASE
  !if "${TOLVEX_DLL_VERSION}" != "${TOLVEX_SETUP_VERSION_NUMBER}"
    !error "Tolvex.dll is version ${TOLVEX_DLL_VERSION}, VERSION says ${TOLVEX_SETUP_VERSION_NUMBER}"
  !endif
!endif
!define /math TOLVEX_DLL_HIGH_PART ${TolvexDll_1} << 16
!define /math TOLVEX_DLL_HIGH ${TOLVEX_DLL_HIGH_PART} | ${TolvexDll_2}
!define /math TOLVEX_DLL_LOW_PART ${TolvexDll_3} << 16
!define /math TOLVEX_DLL_LOW ${TOLVEX_DLL_LOW_PART} | ${TolvexDll_4}

Var DllFolder   ; the system folder
Var DllFile     ; its Tolvex.dll
Var DllVersion  ; the file's version resource "A.B.C.D", "" without one
Var DllHigh
Var DllLow
Var DllSize     ; the file's size in bytes, "" when it cannot be read
Var DllNewer    ; 1 when the file's version resource is higher than the setup's DLL's
Var DllRecord   ; "VERSION SIZE" of the file the setup put there, "" for none

; DllFile -> DllVersion, DllHigh, DllLow, DllNewer, DllSize.
Function TolvexReadDll
  System::Store "s"
  StrCpy $DllVersion ""
  StrCpy $DllNewer 0
  StrCpy $DllSize ""
  ClearErrors
  GetDLLVersion "$DllFile" $DllHigh $DllLow
  ${IfNot} ${Errors}
    IntOp $0 $DllHigh >>> 16
    IntOp $1 $DllHigh & 0xFFFF
    IntOp $2 $DllLow >>> 16
    IntOp $3 $DllLow & 0xFFFF
    StrCpy $DllVersion "$0.$1.$2.$3"
    ${If} $DllHigh U> ${TOLVEX_DLL_HIGH}
      StrCpy $DllNewer 1
    ${ElseIf} $DllHigh = ${TOLVEX_DLL_HIGH}
    ${AndIf} $DllLow U> ${TOLVEX_DLL_LOW}
      StrCpy $DllNewer 1
    ${EndIf}
  ${EndIf}
  ClearErrors
  FileOpen $0 "$DllFile" r
  ${IfNot} ${Errors}
    FileSeek $0 0 END $DllSize
    FileClose $0
  ${EndIf}
  System::Store "l"
FunctionEnd

; TolvexInstallSystemDll SOURCE FOLDER SIZE: installs SOURCE (SIZE bytes) as
; FOLDER\Tolvex.dll, or keeps a newer one there; DllRecord tells which.
!macro TolvexInstallSystemDll SOURCE FOLDER SIZE
  StrCpy $DllFolder "${FOLDER}"
  StrCpy $DllFile "${FOLDER}\Tolvex.dll"
  StrCpy $DllRecord ""
  Call TolvexReadDll
  ${If} $DllNewer = 1
    !insertmacro TolvexLog "kept $DllFile: its version $DllVersion is newer than ${TOLVEX_DLL_VERSION}"
    StrCpy $Notes "$Notes$(DllKeptNote)"
  ${Else}
    ClearErrors
    SetOverwrite try
    File "/oname=$DllFile" "${SOURCE}"
    SetOverwrite on
    ${IfNot} ${Errors}
      !insertmacro TolvexLog "installed $DllFile (${TOLVEX_DLL_VERSION})"
    ${ElseIf} $DllVersion == "${TOLVEX_DLL_VERSION}"
    ${AndIf} $DllSize == ${SIZE}
      !insertmacro TolvexLog "$DllFile is in use and already this setup's (${TOLVEX_DLL_VERSION}): left as it is"
    ${Else}
      File "/oname=$DllFile.new" "${SOURCE}"
      Rename /REBOOTOK "$DllFile.new" "$DllFile"
      !insertmacro TolvexLog "$DllFile is in use: it is replaced by ${TOLVEX_DLL_VERSION} at the next restart"
      StrCpy $Notes "$Notes$(DllInUseNote)"
    ${EndIf}
    StrCpy $DllRecord "${TOLVEX_DLL_VERSION} ${SIZE}"
  ${EndIf}
!macroend

; DllFolder and DllRecord set: removes DllFolder\Tolvex.dll if it is still the
; file of the record (same version resource and size); a DLL in use goes at
; the next restart. A replacement still waiting for a restart goes too.
Function TolvexRemoveSystemDll
  System::Store "s"
  StrCpy $DllFile "$DllFolder\Tolvex.dll"
  Delete "$DllFile.new"
  ${If} $DllRecord != ""
  ${AndIf} ${FileExists} "$DllFile"
    ${WordFind} "$DllRecord" " " "+1" $0
    ${WordFind} "$DllRecord" " " "+2" $1
    Call TolvexReadDll
    ${If} $DllVersion == $0
    ${AndIf} $DllSize == $1
      ClearErrors
      Delete "$DllFile"
      ${If} ${Errors}
        Delete /REBOOTOK "$DllFile"
        !insertmacro TolvexLog "$DllFile is in use: it is removed at the next restart"
        StrCpy $Notes "$Notes$(DllRemovedAtRestartNote)"
      ${Else}
        !insertmacro TolvexLog "removed $DllFile"
      ${EndIf}
    ${Else}
      !insertmacro TolvexLog "left $DllFile: it is not the file the setup installed ($DllVersion, $DllSize bytes)"
      StrCpy $Notes "$Notes$(DllLeftNote)"
    ${EndIf}
  ${EndIf}
  System::Store "l"
FunctionEnd
