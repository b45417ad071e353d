#pragma once
// "Config.ini" beside the executable, shared with the main copying program.
// The updater acts on ResourceDLL and LastCheckTime; every other key is read
// and written back as it was so the main program's options survive a save.

#include <windows.h>

#include <cstdint>

#include "base/shared_string.h"

// "Config.ini" in the folder of `module` (GetModuleDirectory). Empty when
// that folder cannot be read; the settings then load their defaults and
// save nothing.
CWideString GetConfigFilePath(HMODULE module);

class CSettings {
public:
    CSettings() = default;

    // Reads every key of section "App" from the file beside `module`; a
    // missing file, section or key gives that key's default.
    void Load(HMODULE module);
    // Writes all thirteen keys beside the running executable. Failed writes
    // (read-only file or folder) are ignored.
    void Save() const;

    bool DefaultCopying = true;
    bool PlayFinishedSound = false;
    bool TopMost = true;
    CWideString FinishedSoundFile;
    int32_t UI = 0;
    int32_t CopyBufSize = 32;
    bool MinimumToTray = true;
    int32_t MaxIgnoreFailedFiles = 1000;
    bool WriteLog = false;
    bool CloseWindowAfterDone = true;
    CWideString ResourceDLL;
    bool AutoUpdate = true;
    int64_t LastCheckTime = 0;  // seconds since 1970 (UTC); the file keeps the low 32 bits
};
