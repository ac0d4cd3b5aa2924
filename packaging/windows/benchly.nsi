; The Windows installer of the board: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Benchly, with a Start-menu shortcut and an uninstaller that the
; system's "Installed apps" list knows. Built on Linux by scripts/build-windows-installer.sh,
; which passes:
;   VERSION        x.y.z of the project
;   OUT_FILE       the setup program to write
;   ICON_FILE      benchly.ico, drawn from packaging/dev.benchly.Benchly.svg
;   WIZARD_BITMAP  the picture of the welcome and finish pages, from the same drawing
;   FILES_NSH      File commands for every file of the program folder
;   UNFILES_NSH    Delete and RMDir commands for the same files and folders, deepest first
;   SIZE_KB        the size of the program folder, shown in the list of installed apps
; Only what the installer put there is removed again: the user's settings (%APPDATA%\benchly)
; and the time log (box files in Documents) are never touched.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Benchly"
!define PUBLISHER "The Benchly developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Benchly"
!define SHORTCUT "$SMPROGRAMS\Benchly.lnk"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
; Another folder chosen at the first install is kept for the next one.
InstallDir "$LOCALAPPDATA\Programs\Benchly"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright ${PUBLISHER}"

!include "MUI2.nsh"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\benchly.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "Benchly"
  SetShellVarContext current
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  File "/oname=benchly.ico" "${ICON_FILE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Started in the program folder, so the host finds "data" beside it.
  CreateShortCut "${SHORTCUT}" "$INSTDIR\benchly.exe" "" "$INSTDIR\benchly.ico" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\benchly.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "${SHORTCUT}"
  !include "${UNFILES_NSH}"
  Delete "$INSTDIR\benchly.ico"
  Delete "$INSTDIR\Uninstall.exe"
  ; Not recursive: whatever else lies in the folder stays, and so does the folder then.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "Your settings (%APPDATA%\benchly) and your time log (Documents) are kept."
SectionEnd
