#pragma once
// The download worker: fetches the release file over HTTP into the folder the
// user chose, while the download dialog shows its progress. It never shows a
// message; success and failure alike end with the dialog closing.

#include <windows.h>

#include "base/shared_string.h"
#include "download/download_state.h"

// Agent text of the release request (the manifest request uses its own).
inline constexpr wchar_t kReleaseAgent[] = L"hollow-brook Checker";

// Thread entry, started by the download dialog with _beginthreadex.
// `argument` is a heap-allocated std::shared_ptr<CDownloadState>; the worker
// takes it over and deletes it. Downloads, then clears m_bRunning and, while
// the dialog still has a window, posts it WM_COMMAND with IDCANCEL so that it
// closes. After that it touches nothing of the dialog. Always returns 0.
unsigned __stdcall DownloadThreadProc(void* argument);

// Downloads `address` into `folder`, named after the last "/" piece of the
// address the server finally answered from. The body goes into a temporary
// file in the folder that replaces a file of that name only once it has
// arrived complete. True when the file is in place; false, with nothing left
// behind and any earlier file of that name untouched, when the address cannot
// be opened, the answer is not 2xx, the name is unusable, the length is
// missing or invalid, the body stops short, a write fails or the user
// cancelled. `timeoutMs` bounds connecting, sending and every wait for data.
bool DownloadFile(const CDownloadState& state, CWideString address, CWideString folder, DWORD timeoutMs);
