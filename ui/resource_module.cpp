#include "ui/resource_module.h"

#include "base/bare_file_name.h"
#include "base/program_directory.h"

namespace {

CResourceModule* g_instance = nullptr;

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
    delete g_instance;
    g_instance = nullptr;
}

void CResourceModule::Load(const wchar_t* fileName) {
    // A failed load must never leave the previous DLL in use: callers learn
    // the outcome from the handle alone.
    m_module.reset();
    if (!fileName) return;
    const CWideString path = LanguageFilePath(GetLanguageFolder(), fileName);
    if (path.IsEmpty()) return;
    m_module = LoadResourceDataFile(path);
}

CWideString CResourceModule::LoadString(UINT id) const {
    if (!m_module) return CWideString();
    wchar_t buffer[kMaxStringChars + 1] = {};
    ::LoadStringW(m_module.get(), id, buffer, kMaxStringChars + 1);
    return CWideString(buffer);
}

CWideString GetLanguageFolder() { return PathInFolder(GetProgramDirectory(), L"Language"); }

CWideString LanguageFilePath(const CWideString& folder, const wchar_t* fileName) {
    if (!IsBareFileName(fileName)) return CWideString();
    CWideString path = PathInFolder(folder, fileName);
    if (path.GetLength() >= MAX_PATH) return CWideString();
    return path;
}

CLibraryHandle LoadResourceDataFile(const wchar_t* path) {
    // The checked handle stays open, sharing reads only, until the loader has
    // mapped the file: nobody can write, replace or delete it in between, so
    // the loader maps the very bytes that were checked.
    CFileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!file || !HoldsAllSections(file.get())) return CLibraryHandle();
    return CLibraryHandle(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
}
