/*
 * Tests a reference-counted wide and narrow string and the block pool that backs it. Copies share
 * one StringBlock whose refs field counts the strings holding it. A change detaches the changed
 * string first, and empty results point at one shared empty representation that the pool never
 * counts. PoolAllocate and PoolRelease hand out size-classed blocks and keep released ones on
 * per-class lists up to a limit. The tests diff GetPoolStats before and after to show what was
 * kept, handed out or taken back. Those counts are process-wide, so other pool use during a test
 * would skew them.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <process.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/shared_string.h"
#include "tests/support/heap_exhaustion.h"

namespace {

// This is the address that Block() returns for every empty string, so tests compare pointers
// against it rather than contents.
const StringBlock* EmptyBlock() { return &GetEmptyRepresentation()->header; }
// Blocks handed out and not yet taken back. A test records it before and after its work; equal
// values mean every block it took came back. For example, 10 more handed out and 10 more taken
// back leave it unchanged.
long long Outstanding() {
    const PoolStats s = GetPoolStats();
    return s.handedOut - s.takenBack;
}

TEST(SharedString, CopiesShareOneBlockAndChangesStayPrivate) {
    CWideString source(L"  abc  ");
    CWideString copy(source);
    // Equal text pointers show that the copy took no block of its own, and refs counts both
    // holders.
    EXPECT_EQ(source.c_str(), copy.c_str());
    EXPECT_EQ(source.Block()->refs, 2);

    struct Change {
        const char* name;
        void (*apply)(CWideString&);
        const wchar_t* expected;
    };
    const Change changes[] = {
        {"TrimLeft", [](CWideString& s) { s.TrimLeft(); }, L"abc  "},
        {"TrimRight", [](CWideString& s) { s.TrimRight(); }, L"  abc"},
        {"append", [](CWideString& s) { s += CWideString(L"x"); }, L"  abc  x"},
        {"assign text", [](CWideString& s) { s = L"other"; }, L"other"},
        {"Format", [](CWideString& s) { s.Format(L"%d", 7); }, L"7"},
    };
    for (const Change& c : changes) {
        // Each change works on a fresh copy, so the block's refs is 3 here. The changing call must
        // detach before writing, or source and copy would show the change too.
        CWideString changed(source);
        c.apply(changed);
        EXPECT_STREQ(changed, c.expected) << c.name;
        EXPECT_STREQ(source, L"  abc  ") << c.name;
        EXPECT_STREQ(copy, L"  abc  ") << c.name;
    }
    // Each loop copy dropped its reference when it went out of scope, so only source and copy
    // remain.
    EXPECT_EQ(source.Block()->refs, 2);
}

TEST(SharedString, EmptyInputsShareTheEmptyRepresentationAndTakeNoBlock) {
    // Only handedOut is compared, so blocks freed by this test cannot offset the ones it took.
    const long long before = GetPoolStats().handedOut;
    CWideString fromNull(static_cast<const wchar_t*>(nullptr));
    CWideString fromEmpty(L"");
    CWideString assigned(L"text");
    // Assigning a null pointer over a held block gives the block up and leaves the string on the
    // empty representation, for narrow pointers as well as wide ones.
    assigned = static_cast<const wchar_t*>(nullptr);
    CWideString narrowAssigned(L"text");
    narrowAssigned = static_cast<const char*>(nullptr);
    CNarrowString narrow("");
    for (const CWideString* s : {&fromNull, &fromEmpty, &assigned, &narrowAssigned}) {
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_EQ(s->Block(), EmptyBlock());
    }
    EXPECT_EQ(narrow.Block(), EmptyBlock());
    EXPECT_EQ(GetPoolStats().handedOut - before, 2) << "only the two \"text\" strings took blocks";
    // Its refs stays 1 however many strings point at it, so no release can bring it to zero and
    // free it.
    EXPECT_EQ(EmptyBlock()->refs, 1) << "the empty representation is never counted";
}

TEST(SharedString, AssignFromItselfOrItsOwnTextKeepsTheText) {
    CWideString s(L"abcdef");
    s = s;
    EXPECT_STREQ(s, L"abcdef");
    // The source lies inside the block being replaced, so the assignment must copy "cdef" out
    // before it lets the old block go.
    s = s.c_str() + 2;  // text inside the block that the assignment replaces
    EXPECT_STREQ(s, L"cdef");
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(SharedString, AnsiTextIsConvertedThroughTheCodePage) {
    CWideString s;
    // The 19 single-byte characters become 19 wide characters.
    s = "http://host/a b.exe";
    EXPECT_STREQ(s, L"http://host/a b.exe");
    EXPECT_EQ(s.GetLength(), 19);
    s = "";
    EXPECT_EQ(s.Block(), EmptyBlock());
}

TEST(SharedString, AppendAndConcatenate) {
    CWideString a(L"ab");
    const StringBlock* before = a.Block();
    a += CWideString();
    // An empty right-hand side leaves the block untouched, so no detach or reallocation happens.
    EXPECT_EQ(a.Block(), before) << "appending nothing changes nothing";
    a += CWideString(L"cd");
    EXPECT_STREQ(a, L"abcd");
    // The literal "\\x" in source is two characters, a backslash and x.
    EXPECT_STREQ(a + L"\\x", L"abcd\\x");
    EXPECT_STREQ(a + static_cast<const wchar_t*>(nullptr), L"abcd");
    EXPECT_STREQ(CWideString() + CWideString(L"z"), L"z");
    EXPECT_EQ(a.GetLength(), 4);
}

TEST(BlockPool, RequestsTakeTheSmallestClassStrictlyLargerThatHoldsTheHeader) {
    struct Case {
        int request;
        int blockSize;
    };
    // The 8-byte class cannot hold the 12-byte header, so small requests
    // take the 16-byte class.
    const Case cases[] = {{1, 16}, {7, 16}, {8, 16}, {15, 16}, {16, 32}, {31, 32}, {63, 64},
                          {64, 128}, {255, 256}, {256, 512}, {511, 512}, {512, 512}, {600, 600}};
    // Each request takes the smallest class strictly above it, so 16 goes to 32 and 63 to 64. The
    // 512 class also takes requests equal to it, and 600, past the largest class, gets a heap
    // block of exactly 600.
    for (const Case& c : cases) {
        StringBlock* block = PoolAllocate(c.request);
        EXPECT_EQ(block->blockSize, c.blockSize) << c.request;
        EXPECT_GE(block->blockSize, kBlockHeaderSize) << c.request;
        PoolRelease(block);
    }
}

TEST(BlockPool, OneCharacterStringsLiveIn32ByteBlocks) {
    // A request equal to a class size moves up one class, so 16 bytes lands in 32 while 15 stays
    // in 16.
    EXPECT_EQ(CWideString(L"a").Block()->blockSize, 32) << "2 + 14 = 16 bytes asks for the 32 class";
    EXPECT_EQ(CNarrowString("a").Block()->blockSize, 16) << "1 + 14 = 15 bytes";
}

// True while the runtime's heap counts `block` as handed out.
bool IsInUseOnTheHeap(const void* block) {
    // A zeroed entry makes _heapwalk start at the first heap entry. If the walk ends without
    // meeting the block, the function returns false.
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._pentry == block) return entry._useflag == _USEDENTRY;
    return false;
}

TEST(BlockPool, HeapBlocksGoBackUnlessTheyFitAClassList) {
    StringBlock* exact600 = PoolAllocate(600);
    ASSERT_TRUE(IsInUseOnTheHeap(exact600));
    const PoolStats before = GetPoolStats();
    PoolRelease(exact600);
    // A freed heap entry shows that the pool kept none of the 600 bytes, and no class list grew.
    EXPECT_FALSE(IsInUseOnTheHeap(exact600)) << "a 600-byte block goes back to the heap";
    for (int i = 0; i < kPoolClassCount; ++i) EXPECT_EQ(GetPoolStats().kept[i], before.kept[i]) << "class " << i;

    // Empty the 512 list, so that a released 512-byte block has room there.
    std::vector<StringBlock*> taken;
    while (GetPoolStats().kept[6] > 0) taken.push_back(PoolAllocate(300));
    // With the 512 list empty, this block has to come from the heap, but its size matches class 6
    // exactly.
    StringBlock* exact512 = PoolAllocate(512);
    EXPECT_EQ(exact512->blockSize, 512);
    PoolRelease(exact512);
    EXPECT_EQ(GetPoolStats().kept[6], 1) << "a 512-byte heap block joins the 512 list";
    // The pool holds it on its list, so the heap still counts it as in use.
    EXPECT_TRUE(IsInUseOnTheHeap(exact512));
    StringBlock* next = PoolAllocate(300);
    EXPECT_EQ(next, exact512) << "and serves the next request of that class";
    PoolRelease(next);
    // The blocks taken to empty the list go back last and refill it.
    for (StringBlock* b : taken) PoolRelease(b);
}

TEST(BlockPool, FullListsHandBlocksBackToTheHeap) {
    // Fill the 16-byte list to its limit of 20, then release one more.
    std::vector<StringBlock*> blocks;
    // The 40 ten-byte blocks all come from the 16-byte class. Releasing them fills that list to
    // 20, and the other 20 go back to the heap.
    for (int i = 0; i < 40; ++i) blocks.push_back(PoolAllocate(10));
    for (StringBlock* b : blocks) PoolRelease(b);
    EXPECT_EQ(GetPoolStats().kept[1], 20);
    StringBlock* extra[21];
    // The first 20 requests empty the list, and the 21st comes from the heap.
    for (auto& b : extra) b = PoolAllocate(10);
    EXPECT_EQ(GetPoolStats().kept[1], 0);
    for (auto& b : extra) PoolRelease(b);
    EXPECT_EQ(GetPoolStats().kept[1], 20) << "the 21st block went to the heap";
}

TEST(BlockPool, RunningOutOfMemoryThrowsInsteadOfWritingThroughNull) {
    // Requests of 64 KiB and more find no room; the small ones that throwing
    // needs still do.
    constexpr size_t kLargest = 64 * 1024;
    // 40000 wide characters need a block of over 80000 bytes, above kLargest.
    const std::wstring longText(40000, L'x');
    const CWideString shortString(L"x");
    const CWideString longString(longText.c_str());
    // The single leading space makes TrimLeft produce a new text of 40000 characters.
    const CWideString spaced((L" " + longText).c_str());
    // Strings that hold blocks when the allocation for their new text fails:
    // they must keep the text and the block they had.
    CWideString assigned(L"an earlier text");
    const StringBlock* assignedBlock = assigned.Block();
    // trimmed shares spaced's block (refs 2), so TrimLeft must detach into a block too large to
    // get.
    CWideString trimmed(spaced);
    struct Case {
        const char* what;
        std::function<void()> run;
        std::function<bool()> keptItsState;
    };
    const auto nothingToKeep = [] { return true; };
    const Case cases[] = {
        {"a heap block", [] { PoolRelease(PoolAllocate(100000)); }, nothingToKeep},
        {"a string", [&] { CWideString s(longText.c_str()); }, nothingToKeep},
        {"an append", [&] {
             CWideString s(shortString);
             s += longString;
         },
         nothingToKeep},
        {"a Format", [&] {
             CWideString s;
             s.Format(L"%s", longText.c_str());
         },
         nothingToKeep},
        {"an assignment over an unshared block", [&] { assigned = longText.c_str(); },
         [&] { return assigned.Block() == assignedBlock && assigned.Block()->refs == 1 && assigned == L"an earlier text"; }},
        {"a trim of a shared block", [&] { trimmed.TrimLeft(); },
         [&] { return trimmed.c_str() == spaced.c_str() && spaced.Block()->refs == 2; }},
    };
    constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
    bool threw[kCases] = {};
    // Measured before memory runs short and again after it returns; any block leaked by a failing
    // case would show as a difference.
    const long long outstandingBefore = Outstanding();
    {
        // Large requests fail only inside this scope; leaving the brace gives memory back before
        // the checks run.
        HeapExhaustion exhausted(kLargest);
        for (size_t i = 0; i < kCases; ++i) {
            try {
                // A case that returns normally leaves its threw flag false and fails below.
                cases[i].run();
            } catch (const std::bad_alloc&) {
                threw[i] = true;
            }
        }
    }
    const long long outstandingAfter = Outstanding();
    for (size_t i = 0; i < kCases; ++i) {
        EXPECT_TRUE(threw[i]) << cases[i].what;
        EXPECT_TRUE(cases[i].keptItsState()) << cases[i].what;
    }
    EXPECT_EQ(outstandingAfter, outstandingBefore)
        << "a failed allocation hands nothing out";
    EXPECT_EQ(CWideString(longText.c_str()).GetLength(), 40000) << "the pool serves again once memory is back";
}

// Shared by both threads. Only corrupt is written by them, through InterlockedExchange, which
// takes a volatile LONG.
struct HammerShared {
    CWideString* sources;
    int count;
    int rounds;
    volatile LONG corrupt;
};

// Each round copies a shared source twice, appends to the second copy, which detaches it, and
// takes a slice. Sources are "text-" plus five digits, 10 characters, so the append gives 11 and
// Mid(1, 3) gives 3.
unsigned __stdcall Hammer(void* arg) {
    auto* shared = static_cast<HammerShared*>(arg);
    for (int i = 0; i < shared->rounds; ++i) {
        CWideString copy(shared->sources[i % shared->count]);
        CWideString second = copy;
        CWideString changed = second;
        changed += CWideString(L"!");
        CWideString piece = copy.Mid(1, 3);
        if (copy.GetLength() != 10 || changed.GetLength() != 11 || piece.GetLength() != 3)
            InterlockedExchange(&shared->corrupt, 1);
    }
    return 0;
}

TEST(BlockPool, TwoThreadsSharingBlocksLoseNoBlockAndCorruptNoText) {
    CWideString sources[8];
    for (int i = 0; i < 8; ++i) sources[i].Format(L"text-%05d", i);
    const long long before = Outstanding();
    // 200000 rounds per thread, each taking and releasing several references to the same 8 blocks
    // at once from both threads.
    HammerShared shared{sources, 8, 200000, 0};
    HANDLE threads[2];
    for (HANDLE& t : threads)
        t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Hammer, &shared, 0, nullptr));
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(shared.corrupt, 0);
    EXPECT_EQ(Outstanding(), before) << "every block handed out came back";
    for (int i = 0; i < 8; ++i) {
        wchar_t expected[16];
        // The text is 10 characters, so it fits the limit of 15 with its terminator in the
        // 16-character buffer.
        _snwprintf(expected, 15, L"text-%05d", i);
        EXPECT_STREQ(sources[i], expected);
        // Once both threads are done, only the source itself holds its block.
        EXPECT_EQ(sources[i].Block()->refs, 1);
    }
}

}  // namespace
