#pragma once
// Import slots of the test program. Every call that the program and its
// static libraries make to a DLL function goes through one slot, whose linker
// name is "__imp__<name>@<argument bytes>":
//   extern "C" ReadFunction g_readSlot __asm__("__imp__InternetReadFile@16");
// Writing another function into the slot sends those calls there.

#include <windows.h>

// Puts `to` into `slot`, whose page is read-only once the program is loaded.
template <typename Function>
void RedirectImport(Function& slot, Function to) {
    DWORD protection = 0;
    VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
    slot = to;
    VirtualProtect(&slot, sizeof slot, protection, &protection);
}
