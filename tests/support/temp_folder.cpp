/*
 * Provides scratch folders and whole-file helpers for tests. TempFolder claims a uniquely named
 * directory under the temporary path, and RemoveTree deletes it with everything inside when the
 * object is destroyed. ReadFileBytes and ListFolder take snapshots of files as FileBytes. In
 * failure messages, PrintTo shortens long snapshots to a size and a hash.
 */
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstdio>

#include "base/program_directory.h"
#include "tests/support/wide_text.h"

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // The counter is shared by every instance and incremented atomically, so threads creating
    // folders at the same moment get distinct names; the process id keeps names apart between test
    // processes.
    static LONG counter = 0;
    for (;;) {
        wchar_t name[MAX_PATH] = {};
        // For example, process 4242 creating its third folder gets "<temp>ruz_4242_3";
        // GetTempPathW's result ends in a backslash, so no separator is added.
        _snwprintf(name, MAX_PATH - 1, L"%sruz_%lu_%ld", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
        // When creation fails, for instance because a leftover folder has that name, the loop
        // tries the next counter value; it ends only on success.
        if (CreateDirectoryW(name, nullptr)) {
            m_path = name;
            break;
        }
    }
}

TempFolder::~TempFolder() { RemoveTree(m_path); }

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // The read-only attribute is cleared first, because DeleteFileW and RemoveDirectoryW
            // refuse read-only entries.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Children go before their parent, because RemoveDirectoryW removes only empty
            // folders.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(child);
            else DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // CREATE_ALWAYS truncates an existing file. Empty content skips WriteFile: written stays 0,
    // which equals the size of 0, so an empty file counts as written.
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    // Sharing read, write and delete lets it read a file that the program under test still holds
    // open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Reads 64 KiB at a time until ReadFile fails or reports zero bytes, which marks the end of
    // the file.
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ModuleFolder() {
    std::wstring text = Text(GetProgramDirectory());
    // The trailing backslash is dropped so callers can append "\\name" without doubling it.
    if (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

void PrintTo(const FileBytes& file, std::ostream* out) {
    // Contents of up to 64 bytes print whole, in quotes. A longer mismatch, such as one of 1 MiB,
    // prints as a size and a hash on one short line.
    if (file.bytes.size() <= 64) {
        *out << '"' << file.bytes << '"';
        return;
    }
    uint32_t hash = 2166136261u;
    // FNV-1a over the bytes: xor each byte in, then multiply, with 32-bit wrap-around from
    // uint32_t.
    for (unsigned char byte : file.bytes) hash = (hash ^ byte) * 16777619u;
    *out << file.bytes.size() << " bytes, FNV-1a " << std::hex << hash << std::dec;
}

FolderListing ListFolder(const std::wstring& folder) {
    FolderListing files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string content;
        // Subfolders get empty content, and so does a file that cannot be opened, since
        // ReadFileBytes clears the string first.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ReadFileBytes(folder + L"\\" + name, content);
        files[name] = FileBytes(content);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}
