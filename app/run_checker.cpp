/*
 * Drives one run: loads the settings, runs a check only when ChooseResourceFile succeeds, stamps
 * the time when the check says it went past the schedule, then releases the resource module and
 * deletes the settings.
 */
#include "app/run_checker.h"

#include <windows.h>

#include <ctime>

#include "app/new_checker.h"
#include "settings/language_catalogue.h"
#include "settings/settings.h"
#include "ui/resource_module.h"

void RunChecker(const CSettings& settings) {
    CQVNewChecker checker;
    if (!checker.CheckForUpdate(settings.LastCheckTime)) return;
    CSettings stamp;
    stamp.Load(GetModuleHandleW(nullptr));
    stamp.LastCheckTime = _time64(nullptr);
    stamp.Save();
}

int RunProgram() {
    CSettings* settings = new CSettings();
    settings->Load(GetModuleHandleW(nullptr));
    if (ChooseResourceFile(*settings)) RunChecker(*settings);
    CResourceModule::Release();
    delete settings;
    return 0;
}
