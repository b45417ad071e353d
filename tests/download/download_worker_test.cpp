#include "download/download_worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/heap_exhaustion.h"
#include "tests/support/temp_folder.h"

namespace {

// A worker whose memory runs out ends like any failed download: it returns,
// says it no longer runs, and leaves the folder as it was. The address is long
// and padded, so trimming it needs a block that the exhausted heap cannot
// give; an exception that left the thread would end the whole program.
TEST(DownloadWorker, EndsQuietlyWhenMemoryRunsOut) {
    TempFolder folder;
    const std::wstring address = L"  http://127.0.0.1:9/" + std::wstring(40000, L'a') + L".exe";
    auto state = std::make_shared<CDownloadState>(CWideString(address.c_str()), CWideString(folder.path().c_str()));
    state->m_timeoutMs = 2000;
    state->m_bRunning.store(true);
    auto* handed = new std::shared_ptr<CDownloadState>(state);

    // The thread and its stack exist before the heap is taken; it starts the
    // worker only then.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(go, nullptr);
    unsigned result = 1;
    std::thread worker([&] {
        WaitForSingleObject(go, INFINITE);
        result = DownloadThreadProc(handed);
    });
    {
        HeapExhaustion heap(64 * 1024);
        SetEvent(go);
        worker.join();
    }
    CloseHandle(go);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(state->m_bRunning.load());
    EXPECT_TRUE(ListFolder(folder.path()).empty());
}

}  // namespace
