#!/bin/sh
# Fails when the executable imports a DLL outside the set every Windows
# install has, or is not a 32-bit GUI program.
exe=$1
dump=$(i686-w64-mingw32-objdump -f -p "$exe") || exit 1
echo "$dump" | grep -q '^architecture: i386' || { echo "not an i386 image"; exit 1; }
echo "$dump" | grep -q 'Magic.*(PE32)' || { echo "not a PE32 image"; exit 1; }
echo "$dump" | grep -q 'Subsystem.*(Windows GUI)' || { echo "not a GUI subsystem image"; exit 1; }
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll shell32.dll ole32.dll version.dll wininet.dll msvcrt.dll advapi32.dll shlwapi.dll"
status=0
for dll in $(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
  case " $allowed " in
    *" $dll "*) echo "ok: $dll" ;;
    *) echo "not a system DLL: $dll"; status=1 ;;
  esac
done
exit $status
