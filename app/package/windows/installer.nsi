; The Windows installer: makensis -DVERSION=... -DSOURCE=<folder with the programs> -DOUTFILE=...
; Installs both programs for every user of the machine, a Start menu entry, "Open with" for
; the workbook types and an uninstaller that takes all of it away again.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "青禾电子表格合并工具"
!define PROGID "QingheMerge.Workbook"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QingheMerge"
!define APP_KEY "Software\Classes\Applications\qinghe-merge.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\QingheMerge"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\qinghe-merge.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "install"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${SOURCE}\qinghe-merge.exe"
    File "${SOURCE}\qinghe-merge-cli.exe"
    File "${SOURCE}\qt.conf"
    SetOutPath "$INSTDIR\translations"
    File "${SOURCE}\translations\qtbase_zh_CN.qm"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\qinghe-merge.exe"

    ; "Open with" for .xls, .xlsx and .xlsm, without taking the default from the spreadsheet
    ; program.
    WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\qinghe-merge.exe" "%1"'
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xls" ""
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xlsx" ""
    WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xlsm" ""
    WriteRegStr HKLM "Software\Classes\${PROGID}" "" "${PRODUCT}"
    WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\qinghe-merge.exe" "%1"'
    WriteRegStr HKLM "Software\Classes\.xls\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKLM "Software\Classes\.xlsm\OpenWithProgids" "${PROGID}" ""

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "青禾软件工作室"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qinghe-merge.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegValue HKLM "Software\Classes\.xls\OpenWithProgids" "${PROGID}"
    DeleteRegValue HKLM "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}"
    DeleteRegValue HKLM "Software\Classes\.xlsm\OpenWithProgids" "${PROGID}"
    DeleteRegKey HKLM "Software\Classes\${PROGID}"
    DeleteRegKey HKLM "${APP_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\translations\qtbase_zh_CN.qm"
    RMDir "$INSTDIR\translations"
    Delete "$INSTDIR\qinghe-merge.exe"
    Delete "$INSTDIR\qinghe-merge-cli.exe"
    Delete "$INSTDIR\qt.conf"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
