#pragma once
// A text whose terminator is the last character before a page that cannot
// be read: code that reads past the terminator faults at once, where an
// over-read on the heap would go unnoticed.

#include <windows.h>

#include <cstring>

template <typename Char>
class TextBeforeAGuardPage {
public:
    explicit TextBeforeAGuardPage(const Char* text) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * info.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
        if (!m_pages) return;
        DWORD old = 0;
        VirtualProtect(m_pages + info.dwPageSize, info.dwPageSize, PAGE_NOACCESS, &old);
        size_t length = 0;
        while (text[length]) ++length;
        const size_t bytes = (length + 1) * sizeof(Char);
        m_text = reinterpret_cast<Char*>(m_pages + info.dwPageSize - bytes);
        std::memcpy(m_text, text, bytes);
    }
    ~TextBeforeAGuardPage() {
        if (m_pages) VirtualFree(m_pages, 0, MEM_RELEASE);
    }
    TextBeforeAGuardPage(const TextBeforeAGuardPage&) = delete;
    TextBeforeAGuardPage& operator=(const TextBeforeAGuardPage&) = delete;

    // Null when the pages could not be had.
    const Char* get() const { return m_text; }

private:
    char* m_pages = nullptr;
    Char* m_text = nullptr;
};
