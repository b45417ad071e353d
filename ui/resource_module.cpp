#include "ui/resource_module.h"

#include <cwchar>

#include "base/handle.h"

namespace {

CResourceModule* g_instance = nullptr;

constexpr int kPathChars = MAX_PATH;
// LoadStringW copies at most this many characters; one more unit holds the
// terminator.
constexpr int kMaxStringChars = 512;

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(HANDLE file, LONGLONG offset, void* buffer, DWORD size) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

// True when the file carries the raw data of every section its headers list.
// Only the section table is trusted for this, never the optional header's
// sizes, since the section table is what the loader maps from.
bool HoldsAllSections(HANDLE file) {
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file, &fileSize)) return false;
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(file, 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!ReadAt(file, dos.e_lfanew, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE) return false;
    const LONGLONG headerOffset = static_cast<LONGLONG>(dos.e_lfanew) + sizeof signature;
    if (!ReadAt(file, headerOffset, &header, sizeof header)) return false;
    LONGLONG sectionOffset = headerOffset + sizeof header + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; ++i, sectionOffset += sizeof(IMAGE_SECTION_HEADER)) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(file, sectionOffset, &section, sizeof section)) return false;
        const LONGLONG end = static_cast<LONGLONG>(section.PointerToRawData) + section.SizeOfRawData;
        if (end > fileSize.QuadPart) return false;
    }
    return true;
}

}  // namespace

CResourceModule* CResourceModule::Instance(const wchar_t* fileName) {
    if (!g_instance) {
        g_instance = new CResourceModule();
        g_instance->Load(fileName);
    }
    return g_instance;
}

void CResourceModule::Release() {
    if (!g_instance) return;
    g_instance->UnloadModule();
    delete g_instance;
    g_instance = nullptr;
}

CResourceModule::~CResourceModule() { UnloadModule(); }

void CResourceModule::UnloadModule() {
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
}

void CResourceModule::Load(const wchar_t* fileName) {
    // A failed load must never leave the previous DLL in use: callers learn
    // the outcome from the handle alone.
    UnloadModule();
    if (!fileName) return;
    const CWideString path = LanguageFilePath(GetLanguageFolder(), fileName);
    if (path.IsEmpty()) return;
    m_module = LoadResourceDataFile(path);
}

CWideString CResourceModule::LoadString(UINT id) const {
    if (!m_module) return CWideString();
    wchar_t buffer[kMaxStringChars + 1] = {};
    ::LoadStringW(m_module, id, buffer, kMaxStringChars + 1);
    return CWideString(buffer);
}

CWideString LanguageFolderOf(const wchar_t* modulePath) {
    const wchar_t* separator = std::wcsrchr(modulePath, L'\\');
    if (!separator) return CWideString();
    // The folder keeps its backslash, so a drive root gives "D:\Language"
    // and not "D:Language", which would mean the current folder of drive D.
    return CWideString(modulePath).Mid(0, static_cast<int>(separator - modulePath) + 1) + L"Language";
}

CWideString GetLanguageFolder() {
    wchar_t path[kPathChars] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, kPathChars);
    // A path cut off at the buffer's end names another folder.
    if (length == 0 || length >= static_cast<DWORD>(kPathChars)) return CWideString();
    return LanguageFolderOf(path);
}

bool IsBareFileName(const wchar_t* name) {
    return name && *name && !std::wcschr(name, L'\\') && !std::wcschr(name, L'/');
}

CWideString LanguageFilePath(const CWideString& folder, const wchar_t* fileName) {
    if (folder.IsEmpty() || !IsBareFileName(fileName)) return CWideString();
    CWideString path = folder + L"\\" + fileName;
    if (path.GetLength() >= kPathChars) return CWideString();
    return path;
}

HMODULE LoadResourceDataFile(const wchar_t* path) {
    {
        CFileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !HoldsAllSections(file.get())) return nullptr;
    }
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}
