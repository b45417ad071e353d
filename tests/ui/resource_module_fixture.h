#pragma once
// The Language folder beside the running test program, filled by a test with
// fixture DLLs (built by the build into RUZ_LANGUAGE_FIXTURE_DIR) and odd
// files, and removed with all it holds when the object goes away. Release the
// resource module first: a loaded DLL keeps its file open.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

inline std::wstring LanguageFixturePath(const std::wstring& name) {
    return std::wstring(RUZ_LANGUAGE_FIXTURE_DIR) + L"\\" + name;
}

inline std::string LanguageFixtureBytes(const std::wstring& name) {
    std::string bytes;
    ReadFileBytes(LanguageFixturePath(name), bytes);
    return bytes;
}

class LanguageFolder {
public:
    // create: false leaves the folder missing until Create.
    explicit LanguageFolder(bool create = true) : m_path(ModuleFolder() + L"\\Language") {
        RemoveTree(m_path);
        if (create) Create();
    }
    ~LanguageFolder() { RemoveTree(m_path); }
    LanguageFolder(const LanguageFolder&) = delete;
    LanguageFolder& operator=(const LanguageFolder&) = delete;

    bool Create() const { return CreateDirectoryW(m_path.c_str(), nullptr) != FALSE; }
    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Copies the fixture `fixture` in, as `name` when given.
    bool Add(const std::wstring& fixture, const std::wstring& name = L"") const {
        return CopyFileW(LanguageFixturePath(fixture).c_str(), (*this / (name.empty() ? fixture : name)).c_str(),
                         FALSE) != FALSE;
    }
    bool AddBytes(const std::wstring& name, const std::string& bytes) const { return WriteFileBytes(*this / name, bytes); }
    bool AddFolder(const std::wstring& name) const { return CreateDirectoryW((*this / name).c_str(), nullptr) != FALSE; }

private:
    std::wstring m_path;
};

// Files that must never pass for a language DLL: not a module at all, and
// copies of a real one cut off at points from inside the headers to inside
// the resource data.
struct BrokenLanguageFile {
    const char* what;
    std::string bytes;
};

inline std::vector<BrokenLanguageFile> BrokenLanguageFiles() {
    const std::string padded = LanguageFixtureBytes(L"padded.dll");
    std::vector<BrokenLanguageFile> files = {
        {"a text file", "This is not a module, only a text file named .dll.\r\n"},
        {"an empty file", ""},
        {"a DOS header only", padded.substr(0, 64)},
        {"cut inside the section table", padded.substr(0, 0x190)},
        {"cut after the headers", padded.substr(0, 0x200)},
        {"cut inside the resource data", padded.substr(0, 0x2000)},
        {"cut one byte short", padded.substr(0, padded.size() - 1)},
    };
    return files;
}
