#pragma once
#include <windows.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes away.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// Whole-file helpers for tests.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool FileExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);
// The folder of the running test program, without a trailing backslash, as
// the program itself finds its folder (base's GetProgramDirectory), however
// long its path.
std::wstring ModuleFolder();

// A file's bytes. A failed comparison prints their size and a fingerprint
// rather than all of them.
struct FileBytes {
    FileBytes() = default;
    FileBytes(std::string content) : bytes(std::move(content)) {}  // NOLINT: compares with plain text
    FileBytes(const char* content) : bytes(content) {}             // NOLINT
    friend bool operator==(const FileBytes& a, const FileBytes& b) { return a.bytes == b.bytes; }
    friend bool operator!=(const FileBytes& a, const FileBytes& b) { return a.bytes != b.bytes; }
    std::string bytes;
};
void PrintTo(const FileBytes& file, std::ostream* out);

// The files of a folder by name, with their bytes (subfolders as empty).
using FolderListing = std::map<std::wstring, FileBytes>;
FolderListing ListFolder(const std::wstring& folder);
