; The Windows installer of the calculator, for Debian's makensis (NSIS 3). What it installs, its
; names and its version come from packaging-info.nsh, which CMake writes into the build folder
; from the top-level project; makensis is run there with -NOCD and -DINFO=that file.
;
; It installs for the current user (the default: into the user's own programs folder, with the
; rights of the user who started it, and no question of an administrator) or, when the user
; chooses or the command line says /AllUsers, for every user of the machine, into the 64-bit
; Program Files. Only that asks for an administrator, once: a setup that runs without one starts
; itself again through UAC with /Elevated, and that copy installs while this one waits; this one
; then shows the finish page, so that the program it starts runs as the user, never elevated.
; Silent installs: setup.exe /S [/CurrentUser|/AllUsers] [/D=FOLDER].
;
; A running copy of the program is closed before its file is replaced or removed (it has nothing
; to save); the installer asks first unless it is silent.

Unicode true
Target amd64-unicode
ManifestDPIAware true
; Its manifest's asInvoker: Windows asks for nothing when it starts.
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${INFO}"

; makensis copies the PE header of its stub with the time stamp the stub was built with; the
; same commit must give the same installer, so it carries none, as the program does not.
!packhdr "installer-header.tmp" '"${PYTHON}" "${PE_NO_TIMESTAMP}" "installer-header.tmp"'

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define UNINSTALLER "uninstall.exe"

Name "${TITLE}"
OutFile "${OUTFILE}"
BrandingText "${TITLE} ${VERSION}"
; Installed files get the time they are installed, and the installer does not depend on the
; times of the files it was built from.
SetDateSave off

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${TITLE} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=0 "OriginalFilename" "${OUTFILE_NAME}"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include WinMessages.nsh
!include WinVer.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; "CurrentUser" or "AllUsers".
Var Mode
; "1" in the copy that was started elevated to install for all users.
Var Elevated
; "1" once the elevated copy has installed: this copy has only its finish page left to show.
Var InstalledElsewhere
; The folder that the command line gave with /D=, or "".
Var GivenFolder
Var CurrentUserButton
Var AllUsersButton

Page custom ModePage ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenInstalledElsewhere
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenInstalledElsewhere
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInTheElevatedCopy
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Functions that both the installer and the uninstaller call, once for each ("" or "un.").
!macro SHARED_FUNCTIONS UN
    ; Whether this process may write for every user: an administrator's elevated token.
    Function ${UN}IsAdministrator
        UserInfo::GetAccountType
        Pop $0
        ${If} $0 == "Admin"
            StrCpy $0 1
        ${Else}
            StrCpy $0 0
        ${EndIf}
    FunctionEnd

    ; Starts this program again through UAC with the parameters on the stack, waits for it and
    ; leaves its exit status in $0: "cancelled" when the user refused the prompt, "failed" when
    ; it could not start.
    Function ${UN}RunElevated
        Exch $1
        Push $2
        Push $3
        ; SHELLEXECUTEINFOW, 112 bytes on x64: SEE_MASK_NOCLOSEPROCESS, the verb "runas".
        System::Call '*(i 112, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w r1, p 0, \
            i ${SW_SHOWNORMAL}, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r2'
        System::Call 'shell32::ShellExecuteExW(p r2) i .r3 ?e'
        Pop $0
        ${If} $3 == 0
            ; ERROR_CANCELLED
            ${If} $0 = 1223
                StrCpy $0 "cancelled"
            ${Else}
                StrCpy $0 "failed"
            ${EndIf}
        ${Else}
            System::Call '*$2(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r3)'
            System::Call 'kernel32::WaitForSingleObject(p r3, i -1)'
            System::Call 'kernel32::GetExitCodeProcess(p r3, *i .r0)'
            System::Call 'kernel32::CloseHandle(p r3)'
        ${EndIf}
        System::Free $2
        Pop $3
        Pop $2
        Pop $1
    FunctionEnd

    ; Closes every running copy of the program, after asking unless silent, and waits until
    ; its file in $INSTDIR can be replaced. Aborts when the user would rather keep it.
    Function ${UN}CloseRunningProgram
        FindWindow $0 "${WINDOW_CLASS}" "${TITLE}"
        ${If} $0 = 0
            Return
        ${EndIf}
        MessageBox MB_OKCANCEL|MB_ICONINFORMATION \
            "${TITLE} is running. Setup will close it, and then go on." /SD IDOK IDOK close
        Abort
      close:
        ; Its close ends it at once, whatever it is doing; one that does not answer is left
        ; for File's own question (retry or give up).
        ${For} $1 1 50
            SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
            Sleep 50
            FindWindow $0 "${WINDOW_CLASS}" "${TITLE}"
            ${If} $0 = 0
                ${ExitFor}
            ${EndIf}
        ${Next}
        ; The process may still hold its file for a moment after its window has gone.
        ${If} ${FileExists} "$INSTDIR\${EXECUTABLE}"
            ${For} $1 1 100
                ClearErrors
                FileOpen $2 "$INSTDIR\${EXECUTABLE}" a
                ${IfNot} ${Errors}
                    FileClose $2
                    ${ExitFor}
                ${EndIf}
                Sleep 50
            ${Next}
        ${EndIf}
    FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; The folder and hive of $Mode: the one a previous install of that mode used, or the default.
Function UseMode
    ${If} $Mode == "AllUsers"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    StrCpy $INSTDIR $GivenFolder
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $Mode == "AllUsers"
            StrCpy $INSTDIR "$PROGRAMFILES64\${TITLE}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${TITLE}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; The parameters of the elevated copy: the mode, the silence and a folder given with /D=, which
; must come last.
Function ElevatedParameters
    StrCpy $0 "/AllUsers /Elevated"
    ${If} ${Silent}
        StrCpy $0 "/S $0"
    ${EndIf}
    ${If} $GivenFolder != ""
        StrCpy $0 "$0 /D=$GivenFolder"
    ${EndIf}
FunctionEnd

Function .onInit
    ${IfNot} ${AtLeastWin7}
        MessageBox MB_OK|MB_ICONSTOP "${TITLE} needs Windows 7 or later." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    StrCpy $GivenFolder $INSTDIR
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/Elevated" $0
    ${IfNot} ${Errors}
        StrCpy $Elevated 1
    ${EndIf}
    ; The mode the command line asks for, else that of the install there is for all users only,
    ; else the current user's.
    StrCpy $Mode "CurrentUser"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $1 == ""
        StrCpy $Mode "AllUsers"
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $0
    ${IfNot} ${Errors}
        StrCpy $Mode "AllUsers"
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $0
    ${IfNot} ${Errors}
        StrCpy $Mode "CurrentUser"
    ${EndIf}
    ; A silent install for all users without an administrator is the elevated copy's to make.
    ${If} ${Silent}
    ${AndIf} $Mode == "AllUsers"
    ${AndIf} $Elevated != 1
        Call IsAdministrator
        ${If} $0 = 0
            Call ElevatedParameters
            Push $0
            Call RunElevated
            ${If} $0 == "cancelled"
            ${OrIf} $0 == "failed"
                SetErrorLevel 2
            ${Else}
                SetErrorLevel $0
            ${EndIf}
            Quit
        ${EndIf}
    ${EndIf}
    ${If} ${Silent}
    ${OrIf} $Elevated == 1
        Call UseMode
    ${EndIf}
FunctionEnd

Function ModePage
    ${If} $Elevated == 1
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom to install ${TITLE}."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 24u "Install ${TITLE} only for yourself, or for everyone who \
        uses this computer?"
    Pop $0
    ${NSD_CreateRadioButton} 10u 30u 280u 12u "Only for &me"
    Pop $CurrentUserButton
    ${NSD_CreateLabel} 22u 43u 268u 12u "Needs no administrator; in your own programs folder."
    Pop $0
    ${NSD_CreateRadioButton} 10u 62u 280u 12u "For &anyone who uses this computer"
    Pop $AllUsersButton
    Call IsAdministrator
    ${If} $0 = 1
        StrCpy $1 "In Program Files."
    ${Else}
        StrCpy $1 "In Program Files; Windows asks for an administrator's approval."
    ${EndIf}
    ${NSD_CreateLabel} 22u 75u 268u 12u "$1"
    Pop $0
    ${If} $Mode == "AllUsers"
        ${NSD_Check} $AllUsersButton
    ${Else}
        ${NSD_Check} $CurrentUserButton
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $AllUsersButton $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Mode "AllUsers"
    ${Else}
        StrCpy $Mode "CurrentUser"
    ${EndIf}
    ${If} $Mode == "CurrentUser"
        Call UseMode
        Return
    ${EndIf}
    Call IsAdministrator
    ${If} $0 = 1
        Call UseMode
        Return
    ${EndIf}
    ; The elevated copy shows the folder and the progress; this one waits out of sight.
    Call ElevatedParameters
    Push $0
    HideWindow
    Call RunElevated
    ${If} $0 == "cancelled"
        ; No administrator approved: the user may still choose to install for themself.
        BringToFront
        Abort
    ${ElseIf} $0 == 0
        StrCpy $InstalledElsewhere 1
        SetShellVarContext all
        ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
        BringToFront
    ${Else}
        ; It was cancelled or failed, and said so itself.
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

Function SkipWhenInstalledElsewhere
    ${If} $InstalledElsewhere == 1
        Abort
    ${EndIf}
FunctionEnd

Function SkipInTheElevatedCopy
    ${If} $Elevated == 1
        Abort
    ${EndIf}
FunctionEnd

; The finish page's "Run": the program gets the rights of the user who started the setup. This
; process has them, unless the user started it elevated; then the shell, which runs as the
; desktop's user without elevation, starts it (an explorer.exe started with a file hands it to
; the running shell and ends).
Function RunProgram
    System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r1) i .r0'
    StrCpy $2 0
    ${If} $0 <> 0
        ; TokenElevationType: TokenElevationTypeFull, an administrator's token with UAC's
        ; elevation.
        System::Call 'advapi32::GetTokenInformation(p r1, i 18, *i .r2, i 4, *i .r3)'
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ${If} $2 = 2
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXECUTABLE}"'
    ${Else}
        Exec '"$INSTDIR\${EXECUTABLE}"'
    ${EndIf}
FunctionEnd

; Adds the size of FILE to $R9, in bytes.
!macro ADD_FILE_SIZE FILE
    FileOpen $0 "${FILE}" r
    FileSeek $0 0 END $1
    FileClose $0
    IntOp $R9 $R9 + $1
!macroend

Section "-${TITLE}"
    ; The elevated copy has no finish page: it ends with its progress, and the copy that
    ; started it goes on.
    ${If} $Elevated == 1
        SetAutoClose true
    ${EndIf}
    SetOutPath "$INSTDIR"
    Call CloseRunningProgram
    File "/oname=${EXECUTABLE}" "${PROGRAM}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\${EXECUTABLE}" "" \
        "$INSTDIR\${EXECUTABLE}" 0 SW_SHOWNORMAL "" "${TITLE}"

    ; Apps & features, in HKLM for an install for all users and in HKCU for one user's.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXECUTABLE}",0'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, rounded up.
    StrCpy $R9 1023
    !insertmacro ADD_FILE_SIZE "$INSTDIR\${EXECUTABLE}"
    !insertmacro ADD_FILE_SIZE "$INSTDIR\${UNINSTALLER}"
    IntOp $R9 $R9 / 1024
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R9
SectionEnd

Function un.onInit
    ; The uninstaller belongs to the install in whose folder it lies ($INSTDIR), whatever other
    ; install of the program there is: the one for all users is the one that HKLM points to.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        StrCpy $Mode "AllUsers"
        SetShellVarContext all
        Call un.IsAdministrator
        ${If} $0 = 0
            ; NSIS runs an uninstaller from a copy in the temporary folder, with _?= naming
            ; the folder it removes, which must come last.
            StrCpy $0 "_?=$INSTDIR"
            ${If} ${Silent}
                StrCpy $0 "/S $0"
            ${EndIf}
            Push $0
            Call un.RunElevated
            ${If} $0 == "cancelled"
            ${OrIf} $0 == "failed"
                SetErrorLevel 2
            ${Else}
                SetErrorLevel $0
            ${EndIf}
            Quit
        ${EndIf}
    ${Else}
        StrCpy $Mode "CurrentUser"
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.CloseRunningProgram
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    ; Should the program still hold its file, it goes when Windows next starts.
    Delete /REBOOTOK "$INSTDIR\${EXECUTABLE}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; The folder goes only if nothing else was put into it: the user may have chosen one of
    ; their own.
    RMDir /REBOOTOK "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; A user's first program installed for them alone brings the folder for such programs and
    ; the registry's list of them; when they hold nothing else, they go with it.
    ${If} $Mode == "CurrentUser"
        RMDir "$LOCALAPPDATA\Programs"
        DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
    ${EndIf}
SectionEnd
