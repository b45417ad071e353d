#include <windows.h>

// The floor a start of the checker is measured against: a GUI program built
// like RUZoridi.exe (same compiler, runtime and link options) that imports
// only KERNEL32 and the C runtime and returns at once.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return 0;
}
