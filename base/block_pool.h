#pragma once
#include <windows.h>
#include <cstddef>

// Every non-empty string lives in a block: this header, then the characters,
// then at least two zero bytes. A string object points just behind the header.
struct StringBlock {
    LONG refs;      // strings that point at this block
    int length;     // text length in bytes, terminator excluded
    int blockSize;  // whole block in bytes, header included
};

constexpr int kBlockHeaderSize = static_cast<int>(sizeof(StringBlock));
static_assert(kBlockHeaderSize == 12, "block header is three 32-bit fields");

constexpr int kPoolClassCount = 7;

// The largest block the pool hands out. Sizes live in signed 32-bit fields,
// so no request may come near wrapping them.
constexpr int kMaxBlockSize = 0x7FFFFFF0;

// The shared empty representation doubles as the home of the block pool.
// Its block size of 1 makes the room test of every write fail, so nothing is
// ever written into it; its count is never touched.
struct EmptyRepresentation {
    StringBlock header;
    wchar_t emptyText;
    void* freeHeads[kPoolClassCount];
    unsigned char freeCounts[kPoolClassCount];
    CRITICAL_SECTION lock;
};

// Created on first use and never freed. The first string operation happens on
// the user-interface thread before any other thread exists, so the lazy
// creation needs no guard.
EmptyRepresentation* GetEmptyRepresentation();

inline bool IsEmptyRepresentation(const StringBlock* block) {
    return block == &GetEmptyRepresentation()->header;
}

// Hands out a block of at least `request` bytes with its blockSize set.
// Requests below 512 bytes come from the size classes that can hold a block
// header, larger ones from the heap at their exact size. Throws
// std::bad_alloc when the heap has no room or the request exceeds
// kMaxBlockSize.
StringBlock* PoolAllocate(int request);
// Keeps the block on its class list while that list has room, else frees it.
void PoolRelease(StringBlock* block);

// Counters for tests and benchmarks, read under the pool lock.
struct PoolStats {
    long long handedOut;  // blocks given to strings
    long long takenBack;  // blocks returned by strings
    int kept[kPoolClassCount];
};
PoolStats GetPoolStats();
int PoolClassSize(int classIndex);
int PoolClassLimit(int classIndex);
