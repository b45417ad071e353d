#pragma once
// Records the title of every dialog window created on the calling thread
// while it lives (a thread-local CBT hook): which dialogs and message boxes
// a run showed, even those that came and went between two looks. One at a
// time per thread.

#include <windows.h>

#include <string>
#include <vector>

class DialogCreationLog {
public:
    DialogCreationLog();
    ~DialogCreationLog();
    DialogCreationLog(const DialogCreationLog&) = delete;
    DialogCreationLog& operator=(const DialogCreationLog&) = delete;

    const std::vector<std::wstring>& Titles() const { return m_titles; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::vector<std::wstring> m_titles;
};
