#include <windows.h>

#include "app/run_checker.h"

// No arguments are read and the exit code is always 0: whoever starts the
// checker learns nothing from it, and failures stay silent.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunProgram();
}
