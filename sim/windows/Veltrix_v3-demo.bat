@echo off
rem Veltrix_v3 against the board simulator, with no board on the desk: starts
rem tolvex-sim.exe on loopback (input ports 2 and 3 hold 0x5A and 0xA5), opens
rem Veltrix_v3.exe on it and stops the simulator when the panel is closed.
rem Keep it beside Veltrix_v3.exe, tolvex-sim.exe and Tolvex.dll.
rem
rem   Veltrix_v3-demo.bat [ADDRESS [PORT]]    (default 127.0.0.1 10001)
setlocal
set "here=%~dp0"
set "address=%~1"
if "%address%"=="" set "address=127.0.0.1"
set "port=%~2"
if "%port%"=="" set "port=10001"
rem Every value stays inside quotes; the simulator refuses a malformed one.
if not "%address:~0,4%"=="127." (
    echo The simulator listens on loopback only: give an address 127.x.y.z.
    exit /b 2
)
set "log=%TEMP%\tolvex-sim-demo.log"
echo Board simulator on "%address%" port "%port%"; what it receives goes to "%log%"
echo Opening Veltrix_v3: press the DLL open button first, then any button of the port area
echo or the command send button. The search by MAC address is not simulated here.
"%here%tolvex-sim.exe" --address "%address%" --board-port "%port%" --input2 0x5A --input3 0xA5 --log "%log%" --run "%here%Veltrix_v3.exe" --address "%address%" --port "%port%"
set "status=%errorlevel%"
if "%status%"=="2" echo The simulator refused an option, see above.
if "%status%"=="1" echo The simulator or the panel did not start, see above: is the port in use?
exit /b %status%
