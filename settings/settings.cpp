/*
 * Keeps the program's options as keys of section "App" in Config.ini beside a module, through the
 * Windows private-profile functions. Load fills each field from its key and falls back to the
 * default when the key or the path is missing, clamping UI and CopyBufSize to allowed values; Save
 * writes every field back as text.
 */
#include "settings/settings.h"

#include <cwchar>

#include "base/program_directory.h"

namespace {

const wchar_t kSection[] = L"App";
// Size in characters of one value's buffer; GetPrivateProfileStringW cuts a longer value to fit.
constexpr DWORD kTextChars = 2080;

// Without a path nothing is read: the profile functions would take a bare
// name for a file in the Windows folder.
int ReadInt(const wchar_t* path, const wchar_t* key, int fallback) {
    if (!*path) return fallback;
    return static_cast<int>(GetPrivateProfileIntW(kSection, key, fallback, path));
}

bool ReadBool(const wchar_t* path, const wchar_t* key, bool fallback) {
    // Any non-zero number counts as true, so "2" reads as true and is written back as "1".
    return ReadInt(path, key, fallback ? 1 : 0) != 0;
}

CWideString ReadText(const wchar_t* path, const wchar_t* key, const wchar_t* fallback) {
    if (!*path) return CWideString(fallback);
    wchar_t buffer[kTextChars] = {};
    GetPrivateProfileStringW(kSection, key, fallback, buffer, kTextChars, path);
    return CWideString(buffer);
}

void WriteText(const wchar_t* path, const wchar_t* key, const wchar_t* value) {
    WritePrivateProfileStringW(kSection, key, value, path);
}

void WriteBool(const wchar_t* path, const wchar_t* key, bool value) {
    WriteText(path, key, value ? L"1" : L"0");
}

void WriteNumber(const wchar_t* path, const wchar_t* key, const wchar_t* format, unsigned value) {
    wchar_t buffer[kTextChars] = {};
    // Passing kTextChars - 1 leaves the zero-filled last character as the terminator even when the
    // output fills the count.
    _snwprintf(buffer, kTextChars - 1, format, value);
    WriteText(path, key, buffer);
}

}  // namespace

CWideString GetConfigFilePath(HMODULE module) { return PathInFolder(GetModuleDirectory(module), L"Config.ini"); }

void CSettings::Load(HMODULE module) {
    const CWideString file = GetConfigFilePath(module);
    const wchar_t* path = file.c_str();
    DefaultCopying = ReadBool(path, L"DefaultCopying", true);
    PlayFinishedSound = ReadBool(path, L"PlayFinishedSound", false);
    TopMost = ReadBool(path, L"TopMost", true);
    FinishedSoundFile = ReadText(path, L"FinishedSoundFile", L"Done.wav");
    ResourceDLL = ReadText(path, L"ResourceDLL", L"QVRes_ENU.dll");
    // Any non-zero value becomes 1, e.g. UI=5 loads as 1.
    UI = ReadInt(path, L"UI", 0) != 0 ? 1 : 0;
    MinimumToTray = ReadBool(path, L"MinimumToTray", true);
    MaxIgnoreFailedFiles = ReadInt(path, L"MaxIgnoreFailedFiles", 1000);
    WriteLog = ReadBool(path, L"WriteLog", false);
    CloseWindowAfterDone = ReadBool(path, L"CloseWindowAfterDone", true);
    AutoUpdate = ReadBool(path, L"AutoUpdate", true);
    // Going through uint32_t before widening keeps a stored value of 2^31 or more positive,
    // matching the %u that Save writes.
    LastCheckTime = static_cast<int64_t>(static_cast<uint32_t>(ReadInt(path, L"LastCheckTime", 0)));
    const int bufSize = ReadInt(path, L"CopyBufSize", 32);
    // Only 2, 4, 8 and 16 are kept; any other value, e.g. 64 or 3, becomes 32.
    CopyBufSize = (bufSize == 2 || bufSize == 4 || bufSize == 8 || bufSize == 16) ? bufSize : 32;
}

void CSettings::Save() const {
    // The executable's folder, whichever module Load was given.
    const CWideString file = GetConfigFilePath(GetModuleHandleW(nullptr));
    // Nothing is saved when the folder could not be read.
    if (file.IsEmpty()) return;
    const wchar_t* path = file.c_str();
    WriteBool(path, L"DefaultCopying", DefaultCopying);
    WriteBool(path, L"PlayFinishedSound", PlayFinishedSound);
    WriteBool(path, L"TopMost", TopMost);
    WriteText(path, L"FinishedSoundFile", FinishedSoundFile);
    WriteText(path, L"ResourceDLL", ResourceDLL);
    WriteBool(path, L"UI", UI != 0);
    WriteBool(path, L"MinimumToTray", MinimumToTray);
    WriteBool(path, L"WriteLog", WriteLog);
    WriteBool(path, L"CloseWindowAfterDone", CloseWindowAfterDone);
    WriteNumber(path, L"MaxIgnoreFailedFiles", L"%d", static_cast<unsigned>(MaxIgnoreFailedFiles));
    WriteNumber(path, L"CopyBufSize", L"%d", static_cast<unsigned>(CopyBufSize));
    WriteNumber(path, L"LastCheckTime", L"%u", static_cast<uint32_t>(LastCheckTime));
    WriteBool(path, L"AutoUpdate", AutoUpdate);
}
