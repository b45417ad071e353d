/*
 * Recycles string blocks through seven size classes whose free lists live in the shared empty
 * representation, guarded by its critical section. PoolAllocate picks a class, pops a kept block
 * or takes one from the heap, and sets blockSize. PoolRelease finds the class again from that
 * blockSize, then pushes the block back while the list is under its limit, or frees it. The counts
 * of blocks handed out and taken back change under the same lock.
 */
#include "base/block_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kClassSizes[kPoolClassCount] = {8, 16, 32, 64, 128, 256, 512};
// The most free blocks each class keeps; every limit fits the unsigned char counts.
const int kClassLimits[kPoolClassCount] = {50, 20, 30, 50, 10, 10, 10};

EmptyRepresentation* g_empty = nullptr;
long long g_handedOut = 0;
long long g_takenBack = 0;

// The smallest class strictly larger than the request, or -1 for the heap.
// A block always starts with its header, so a class too small to hold one
// (the 8-byte class) is never chosen and its list stays empty.
int ClassForRequest(int request) {
    for (int i = 0; i < kPoolClassCount; ++i)
        if (request < kClassSizes[i] && kClassSizes[i] >= kBlockHeaderSize) return i;
    return -1;
}

void* HeapBlock(int size) {
    void* block = std::malloc(static_cast<size_t>(size));
    if (!block) throw std::bad_alloc();
    return block;
}

int ClassOfBlockSize(int blockSize) {
    for (int i = 0; i < kPoolClassCount; ++i)
        if (blockSize == kClassSizes[i]) return i;
    return -1;
}

class PoolLock {
public:
    explicit PoolLock(EmptyRepresentation* rep) : m_rep(rep) { EnterCriticalSection(&m_rep->lock); }
    ~PoolLock() { LeaveCriticalSection(&m_rep->lock); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    EmptyRepresentation* m_rep;
};

}  // namespace

EmptyRepresentation* GetEmptyRepresentation() {
    if (!g_empty) {
        auto* rep = static_cast<EmptyRepresentation*>(std::calloc(1, sizeof(EmptyRepresentation)));
        if (!rep) throw std::bad_alloc();
        rep->header.refs = 1;
        rep->header.length = 0;
        rep->header.blockSize = 1;
        InitializeCriticalSection(&rep->lock);
        g_empty = rep;
    }
    return g_empty;
}

StringBlock* PoolAllocate(int request) {
    if (request > kMaxBlockSize) throw std::bad_alloc();
    EmptyRepresentation* rep = GetEmptyRepresentation();
    // Strictly larger, so a 32-byte request goes to the 64-byte class, and one of 512 or more goes
    // to the heap.
    const int cls = ClassForRequest(request);
    PoolLock lock(rep);
    StringBlock* block;
    if (cls < 0) {
        block = static_cast<StringBlock*>(HeapBlock(request));
        block->blockSize = request;
    } else {
        if (rep->freeHeads[cls]) {
            block = static_cast<StringBlock*>(rep->freeHeads[cls]);
            // A free block's first bytes hold the link to the next free block, so its header is
            // stale until blockSize is written again below.
            rep->freeHeads[cls] = *reinterpret_cast<void**>(block);
            --rep->freeCounts[cls];
        } else {
            block = static_cast<StringBlock*>(HeapBlock(kClassSizes[cls]));
        }
        block->blockSize = kClassSizes[cls];
    }
    ++g_handedOut;
    return block;
}

void PoolRelease(StringBlock* block) {
    EmptyRepresentation* rep = GetEmptyRepresentation();
    PoolLock lock(rep);
    ++g_takenBack;
    // A 512-byte heap block matches the 512 class and can join its list. A 600-byte one matches no
    // class and is freed.
    const int cls = ClassOfBlockSize(block->blockSize);
    if (cls >= 0 && rep->freeCounts[cls] < kClassLimits[cls]) {
        *reinterpret_cast<void**>(block) = rep->freeHeads[cls];
        rep->freeHeads[cls] = block;
        ++rep->freeCounts[cls];
    } else {
        std::free(block);
    }
}

PoolStats GetPoolStats() {
    EmptyRepresentation* rep = GetEmptyRepresentation();
    PoolLock lock(rep);
    PoolStats stats{};
    stats.handedOut = g_handedOut;
    stats.takenBack = g_takenBack;
    for (int i = 0; i < kPoolClassCount; ++i) stats.kept[i] = rep->freeCounts[i];
    return stats;
}

int PoolClassSize(int classIndex) { return kClassSizes[classIndex]; }
int PoolClassLimit(int classIndex) { return kClassLimits[classIndex]; }
