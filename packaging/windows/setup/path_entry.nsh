; One entry of the system PATH (HKLM ...\Environment, value Path), added or
; removed with the rest of the value left as it was. The value is handled
; whole in memory through the registry API: NSIS's own strings end at 1024
; characters, and a PATH is often longer.
;
;   StrCpy $PathEntry FOLDER
;   Call TolvexPathAdd      $PathResult: "added", "present" (there already,
;                           with or without a trailing backslash) or "failed"
;   Call TolvexPathRemove   $PathResult: "removed", "absent" or "failed"
; (TOLVEX_PATH_REMOVE_ONLY defined: the removal alone)
;
; An entry added to "A;B" gives "A;B;FOLDER", to "A;B;" gives "A;B;FOLDER;",
; to an empty PATH gives "FOLDER"; removing it gives back exactly the value
; before. Both keep the value's type (REG_EXPAND_SZ or REG_SZ) and tell the
; running programs (WM_SETTINGCHANGE "Environment").
Var PathEntry
Var PathResult

!define TOLVEX_HKLM 0x80000002
!define TOLVEX_KEY_READ_WRITE 0x2001F
!define TOLVEX_ERROR_FILE_NOT_FOUND 2
!define TOLVEX_REG_SZ 1
!define TOLVEX_REG_EXPAND_SZ 2

; $0: the opened key. Reads the value into a new zeroed buffer with room for
; the entry and 8 characters more, one character in: $2 the buffer (0 on a
; failure), $3 the type, $4 the value's length in characters. The first
; character of the buffer is ";", so that $2 holds ";VALUE" once read.
Function TolvexPathRead
  StrCpy $2 0
  StrCpy $3 ${TOLVEX_REG_EXPAND_SZ}
  System::Call 'advapi32::RegQueryValueExW(p r0, w "Path", p 0, *i .r3, p 0, *i .r5) i .r1'
  ${If} $1 = ${TOLVEX_ERROR_FILE_NOT_FOUND}
    StrCpy $3 ${TOLVEX_REG_EXPAND_SZ}
    StrCpy $5 0
  ${ElseIf} $1 <> 0
    Return
  ${ElseIf} $3 <> ${TOLVEX_REG_SZ}
  ${AndIf} $3 <> ${TOLVEX_REG_EXPAND_SZ}
    Return
  ${EndIf}
  StrLen $6 $PathEntry
  IntOp $6 $6 + 8
  IntOp $6 $6 * 2
  IntOp $6 $6 + $5
  System::Alloc $6
  Pop $2
  System::Call '*$2(&i2 59)'
  ${If} $5 > 0
    IntPtrOp $7 $2 + 2
    System::Call 'advapi32::RegQueryValueExW(p r0, w "Path", p 0, p 0, p r7, *i r5r5) i .r1'
    ${If} $1 <> 0
      System::Free $2
      StrCpy $2 0
      Return
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::lstrlenW(p r2) i .r4'
  IntOp $4 $4 - 1
FunctionEnd

; $0 key, $3 type, $7 the text to store: writes it and tells the programs.
Function TolvexPathWrite
  System::Call 'kernel32::lstrlenW(p r7) i .r5'
  IntOp $5 $5 + 1
  IntOp $5 $5 * 2
  System::Call 'advapi32::RegSetValueExW(p r0, w "Path", i 0, i r3, p r7, i r5) i .r1'
  ${If} $1 = 0
    System::Call 'user32::SendMessageTimeoutW(p 0xffff, i 0x1A, p 0, w "Environment", i 2, i 5000, *p .r6)'
  ${EndIf}
FunctionEnd

; $2 the buffer ";VALUE;": the place of ";ENTRY;" or ";ENTRY\;" in $8 (0: none),
; the length of what is found without its last ";" in $9.
Function TolvexPathFind
  StrLen $9 $PathEntry
  IntOp $9 $9 + 1
  StrCpy $R0 ";$PathEntry;"
  System::Call 'shlwapi::StrStrIW(p r2, w R0) p .r8'
  ${If} $8 P= 0
    StrCpy $R0 ";$PathEntry\;"
    System::Call 'shlwapi::StrStrIW(p r2, w R0) p .r8'
    IntOp $9 $9 + 1
  ${EndIf}
FunctionEnd

!ifndef TOLVEX_PATH_REMOVE_ONLY
Function TolvexPathAdd
  System::Store "s"
  StrCpy $PathResult "failed"
  System::Call 'advapi32::RegOpenKeyExW(p ${TOLVEX_HKLM}, w "${TOLVEX_ENVIRONMENT_KEY}", i 0, i ${TOLVEX_KEY_READ_WRITE}, *p .r0) i .r1'
  ${If} $1 <> 0
    System::Store "l"
    Return
  ${EndIf}
  Call TolvexPathRead
  ${If} $2 P<> 0
    ; ";VALUE;" to look for the entry among the others
    System::Call 'kernel32::lstrcatW(p r2, w ";")'
    Call TolvexPathFind
    ${If} $8 P<> 0
      StrCpy $PathResult "present"
    ${Else}
      ; back to ";VALUE", then VALUE + separator + entry after the first ";"
      IntOp $5 $4 + 1
      IntOp $5 $5 * 2
      IntPtrOp $6 $2 + $5
      System::Call '*$6(&i2 0)'
      IntPtrOp $7 $2 + 2
      ${If} $4 = 0
        StrCpy $R0 "$PathEntry"
      ${Else}
        IntOp $5 $5 - 2
        IntPtrOp $6 $2 + $5
        System::Call '*$6(&i2 .r8)'
        ${If} $8 = 59
          StrCpy $R0 "$PathEntry;"
        ${Else}
          StrCpy $R0 ";$PathEntry"
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::lstrcatW(p r2, w R0)'
      Call TolvexPathWrite
      ${If} $1 = 0
        StrCpy $PathResult "added"
      ${EndIf}
    ${EndIf}
    System::Free $2
  ${EndIf}
  System::Call 'advapi32::RegCloseKey(p r0)'
  System::Store "l"
FunctionEnd
!endif

Function TolvexPathRemove
  System::Store "s"
  StrCpy $PathResult "failed"
  System::Call 'advapi32::RegOpenKeyExW(p ${TOLVEX_HKLM}, w "${TOLVEX_ENVIRONMENT_KEY}", i 0, i ${TOLVEX_KEY_READ_WRITE}, *p .r0) i .r1'
  ${If} $1 <> 0
    System::Store "l"
    Return
  ${EndIf}
  Call TolvexPathRead
  ${If} $2 P<> 0
    System::Call 'kernel32::lstrcatW(p r2, w ";")'
    Call TolvexPathFind
    ${If} $8 P= 0
      StrCpy $PathResult "absent"
    ${Else}
      ; ";A;ENTRY;B;" -> ";A;B;": the rest from the ";" after the entry moves
      ; onto the ";" before it; then the first and last ";" go.
      IntOp $9 $9 * 2
      IntPtrOp $6 $8 + $9
      System::Call 'kernel32::lstrlenW(p r6) i .r5'
      IntOp $5 $5 + 1
      IntOp $5 $5 * 2
      System::Call 'kernel32::RtlMoveMemory(p r8, p r6, i r5)'
      System::Call 'kernel32::lstrlenW(p r2) i .r5'
      ${If} $5 < 2
        System::Call '*$2(&i2 0)'
        StrCpy $7 $2
      ${Else}
        IntOp $5 $5 - 1
        IntOp $5 $5 * 2
        IntPtrOp $6 $2 + $5
        System::Call '*$6(&i2 0)'
        IntPtrOp $7 $2 + 2
      ${EndIf}
      Call TolvexPathWrite
      ${If} $1 = 0
        StrCpy $PathResult "removed"
      ${EndIf}
    ${EndIf}
    System::Free $2
  ${EndIf}
  System::Call 'advapi32::RegCloseKey(p r0)'
  System::Store "l"
FunctionEnd
