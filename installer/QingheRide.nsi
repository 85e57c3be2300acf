; Per-user installer: no administrator rights, installs into the user's local programs folder so
; config.ini beside the exe stays writable. Built by scripts/package.sh, twice:
; - the 32-bit installer carries both exes and installs the 64-bit one on 64-bit Windows, the
;   32-bit one elsewhere;
; - with X64_ONLY, a 64-bit installer with the 64-bit exe alone, for 64-bit Windows without the
;   32-bit subsystem (Server Core without WoW64, machines that run no 32-bit code).
!ifdef X64_ONLY
  Target amd64-unicode
!else
  Unicode true
!endif
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!ifndef EXE_DIR32
  !define EXE_DIR32 "..\build\win32"
!endif
!ifndef EXE_DIR64
  !define EXE_DIR64 "..\build\win64"
!endif
!ifndef SERVICE_DATA
  !define SERVICE_DATA "..\service\data"
!endif
!ifndef GUIDE
  !define GUIDE "..\build\package\guide.txt"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "QingheRide-setup.exe"
!endif

!define APP_NAME "QingheRide"
!define APP_TITLE "青禾乘车宝"
!define SERVICE_TITLE "青禾公交查询服务"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QingheRide"
!define INSTANCE_MUTEX "Local\QingheRide.SingleInstance"
!define SERVICE_MUTEX "Local\QingheRide.Service"

Name "${APP_TITLE}"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "Software\${APP_NAME}" "InstallDir"
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The program usually sits in the notification area, holding its exe open, and it writes the
; user's settings when it exits: so it is never ended from here, the user is asked to exit it
; from its tray menu. The bus-route service beside it holds its own exe and log open the same way:
; one the user started is his to close; one the program started ends with the program. Each makes
; a named object that tells whether it runs; a copy started elevated made one this user may not
; open, and that refusal means running too. Cancel (and a silent run) quits with exit code 2
; before anything is written or removed, so no folder is ever left half replaced.
!macro DEFINE_WAIT_UNTIL_EXITED un
; Pushes 1 when the object named by $0 exists (or may not be opened), else 0.
Function ${un}IsRunning
  Exch $0
  Push $1
  ; 0x00100000: SYNCHRONIZE, the least access that opens it
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w r0) p .r0 ?e'
  Pop $1
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $0 1
  ${ElseIf} $1 = 5  ; ERROR_ACCESS_DENIED
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

Function ${un}WaitUntilExited
  Push $0
  retry:
    Push "${INSTANCE_MUTEX}"
    Call ${un}IsRunning
    Pop $0
    ${If} $0 = 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${APP_TITLE}正在运行。请在通知区域图标的菜单中选择“退出程序”，然后按“重试”。" \
        /SD IDCANCEL IDRETRY retry
      Goto refuse
    ${EndIf}
    Push "${SERVICE_MUTEX}"
    Call ${un}IsRunning
    Pop $0
    ${If} $0 = 1
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${SERVICE_TITLE}正在运行。请关闭它的窗口（或在窗口中按 Ctrl+C），然后按“重试”。" \
        /SD IDCANCEL IDRETRY retry
      Goto refuse
    ${EndIf}
  Pop $0
  Return
  refuse:
  SetErrorLevel 2
  Quit
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_UNTIL_EXITED ""
!insertmacro DEFINE_WAIT_UNTIL_EXITED "un."

; Asked first thing, and again right before the files change, in case the program was started
; while the wizard was open.
Function .onInit
  Call WaitUntilExited
FunctionEnd

Function un.onInit
  Call un.WaitUntilExited
FunctionEnd

Section "Install"
  Call WaitUntilExited
  SetShellVarContext current
  SetOutPath "$INSTDIR"
!ifdef X64_ONLY
  File "${EXE_DIR64}\QingheRide.exe"
  File "${EXE_DIR64}\service\qinghe-service.exe"
!else
  ${If} ${RunningX64}
    File "/oname=QingheRide.exe" "${EXE_DIR64}\QingheRide.exe"
    File "/oname=qinghe-service.exe" "${EXE_DIR64}\service\qinghe-service.exe"
  ${Else}
    File "${EXE_DIR32}\QingheRide.exe"
    File "${EXE_DIR32}\service\qinghe-service.exe"
  ${EndIf}
!endif
  ; The bus-route service beside the program, its default host (127.0.0.1:18432) once started;
  ; data\ holds its sample cities.
  SetOutPath "$INSTDIR\data"
  File "${SERVICE_DATA}\*.txt"
  SetOutPath "$INSTDIR"
  File "/oname=使用说明.txt" "${GUIDE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP_TITLE}"
  CreateShortcut "$SMPROGRAMS\${APP_TITLE}\${APP_TITLE}.lnk" "$INSTDIR\QingheRide.exe"
  CreateShortcut "$SMPROGRAMS\${APP_TITLE}\${SERVICE_TITLE}.lnk" "$INSTDIR\qinghe-service.exe"
  CreateShortcut "$SMPROGRAMS\${APP_TITLE}\使用说明.lnk" "$INSTDIR\使用说明.txt"
  WriteRegStr HKCU "Software\${APP_NAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP_TITLE}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "1.00"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; The user's settings stay unless asked for: /REMOVECONFIG on the command line, or "Yes" to the
; question (a silent uninstall answers No).
Section "Uninstall"
  Call un.WaitUntilExited
  SetShellVarContext current
  Delete "$INSTDIR\QingheRide.exe"
  Delete "$INSTDIR\qinghe-service.exe"
  Delete "$INSTDIR\qinghe-service.log"
  Delete "$INSTDIR\使用说明.txt"
  Delete "$INSTDIR\data\*.txt"
  RMDir "$INSTDIR\data"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$SMPROGRAMS\${APP_TITLE}\${APP_TITLE}.lnk"
  Delete "$SMPROGRAMS\${APP_TITLE}\${SERVICE_TITLE}.lnk"
  Delete "$SMPROGRAMS\${APP_TITLE}\使用说明.lnk"
  RMDir "$SMPROGRAMS\${APP_TITLE}"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVECONFIG" $1
  ${IfNot} ${Errors}
    Delete "$INSTDIR\config.ini"
  ${ElseIf} ${FileExists} "$INSTDIR\config.ini"
    MessageBox MB_YESNO|MB_DEFBUTTON2 "同时删除设置文件 config.ini 吗?" /SD IDNO IDNO keep
    Delete "$INSTDIR\config.ini"
    keep:
  ${EndIf}
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINST_KEY}"
  DeleteRegKey HKCU "Software\${APP_NAME}"
SectionEnd
