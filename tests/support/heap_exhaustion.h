#pragma once
// A real out-of-memory condition for tests: takes every piece of half of
// `largest` bytes or more that the 32-bit heap will still hand out, largest
// first, so that no request of `largest` bytes can be served any more while
// small ones may still be. (A thrown exception needs a little heap, and
// with none at all the process dies before it is caught.) Everything is
// given back when the object goes away. The pieces are chained through
// their own first bytes, so holding them needs no memory of its own. While
// it lives, record results in plain variables and check them after the heap
// is given back.

#include <cstdlib>

class HeapExhaustion {
public:
    explicit HeapExhaustion(size_t largest) {
        for (size_t size = size_t(1) << 30; size >= largest / 2;) {
            void* piece = std::malloc(size);
            if (!piece) {
                size /= 2;
                continue;
            }
            *static_cast<void**>(piece) = m_pieces;
            m_pieces = piece;
        }
    }
    ~HeapExhaustion() {
        while (m_pieces) {
            void* next = *static_cast<void**>(m_pieces);
            std::free(m_pieces);
            m_pieces = next;
        }
    }
    HeapExhaustion(const HeapExhaustion&) = delete;
    HeapExhaustion& operator=(const HeapExhaustion&) = delete;

private:
    void* m_pieces = nullptr;
};
