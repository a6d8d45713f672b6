; The launcher's Windows installer, built by `scripts/package --windows` with makensis.
;
; A per-user install under %LOCALAPPDATA%\Programs, so neither installing nor a self-update asks
; for administrator rights. Modes: interactive; /S silent; /P passive (the self-update's: progress
; only, no questions). The uninstaller removes only the files it installed: the player's instances
; (%APPDATA%\.ProyectByQuorvelLauncher) and keys (Documents\QuorvelLauncher\config.json) stay.
;
; makensis -DQUORVEL_SETTINGS=<build>/windows/installer_settings.nsh -DQUORVEL_OUTPUT=<setup.exe>
;          [-DQUORVEL_WEBVIEW2_BOOTSTRAPPER=<MicrosoftEdgeWebview2Setup.exe>] installer.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "${QUORVEL_SETTINGS}"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Quorvel Launcher"
!define PUBLISHER "Quorvel"
!define PROGRAM "quorvel-launcher.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelLauncher"
; The WebView2 runtime's client id, under EdgeUpdate's Clients key; its "pv" value is the version.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${QUORVEL_OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the installed version is, whatever folder the player chose then.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${QUORVEL_VERSION}"

VIProductVersion "${QUORVEL_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} (instalador)"
VIAddVersionKey /LANG=0 "FileVersion" "${QUORVEL_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${QUORVEL_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${QUORVEL_ICON}"
!define MUI_UNICON "${QUORVEL_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir ${PRODUCT}"

Var passive

!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_when_passive
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_when_passive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_when_passive
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Spanish"

Function .onInit
  SetShellVarContext current
  StrCpy $passive 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $passive 1
    ; The progress window closes by itself when the files are in place.
    SetAutoClose true
  ${EndIf}
FunctionEnd

; Passive mode shows the progress page alone.
Function skip_when_passive
  ${If} $passive == 1
    Abort
  ${EndIf}
FunctionEnd

; Waits until no running launcher holds the program file (the self-update's launcher ends right
; after starting this installer); then asks the player to close it, or, with no one to ask, ends it.
Function wait_for_running_launcher
  ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
    Return
  ${EndIf}
  StrCpy $1 0
  ${Do}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PROGRAM}" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 = 20
      ${If} ${Silent}
      ${OrIf} $passive == 1
        DetailPrint "Cerrando ${PRODUCT}, que sigue abierto."
        nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${PROGRAM}'
        Pop $0
      ${Else}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} está abierto. Ciérralo y pulsa Reintentar." IDRETRY +2
        Quit
        StrCpy $1 0
      ${EndIf}
    ${ElseIf} $1 > 60
      Abort "${PRODUCT} sigue abierto y no se puede reemplazar."
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

; The shell needs the WebView2 runtime, installed per machine or per user; the vendor's keys say
; which version is there ("pv"), and an empty or all-zero version means it was removed.
Function check_webview2_runtime
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    DetailPrint "WebView2 $0"
    Return
  ${EndIf}
!ifdef QUORVEL_WEBVIEW2_BOOTSTRAPPER
  DetailPrint "Instalando el runtime WebView2 de Microsoft."
  InitPluginsDir
  File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${QUORVEL_WEBVIEW2_BOOTSTRAPPER}"
  ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
  ${If} $0 = 0
    Return
  ${EndIf}
!endif
  DetailPrint "Falta el runtime WebView2 de Microsoft."
  ${IfNot} ${Silent}
  ${AndIf} $passive == 0
    MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} necesita el runtime WebView2 de Microsoft: descárgalo de https://developer.microsoft.com/microsoft-edge/webview2/ e instálalo."
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext current
  Call wait_for_running_launcher
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=${PROGRAM}" "${QUORVEL_PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${QUORVEL_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${QUORVEL_VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${QUORVEL_VERSION_MINOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call check_webview2_runtime
SectionEnd

; Only what the installer put there, file by file: the folder itself goes only when it is left
; empty, so nothing the player keeps in or beside it is ever reached.
Section "Uninstall"
  SetShellVarContext current
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
