#pragma once
// A real out-of-memory condition for tests: takes every piece the 32-bit
// heap will still hand out, largest first, then gives back small pieces
// worth less than half of `largest` bytes, so that no request of `largest`
// bytes can be served while small ones still can. (A thrown exception needs
// a little heap; with none at all the process dies before it is caught.)
// Everything is given back when the object goes away. The pieces are
// chained through their own first bytes, so holding them needs no memory of
// its own. While it lives, record results in plain variables and check them
// after the heap is given back.

#include <cstdlib>

class HeapExhaustion {
public:
    explicit HeapExhaustion(size_t largest) {
        for (size_t size = size_t(1) << 30; size >= sizeof(Piece);) {
            auto* piece = static_cast<Piece*>(std::malloc(size));
            if (!piece) {
                size /= 2;
                continue;
            }
            *piece = {m_pieces, size};
            m_pieces = piece;
        }
        // The last pieces taken are the smallest: even if they lie side by
        // side, together they stay below half of `largest`.
        size_t givenBack = 0;
        while (m_pieces && givenBack + m_pieces->size < largest / 2) {
            givenBack += m_pieces->size;
            Piece* next = m_pieces->next;
            std::free(m_pieces);
            m_pieces = next;
        }
    }
    ~HeapExhaustion() {
        while (m_pieces) {
            Piece* next = m_pieces->next;
            std::free(m_pieces);
            m_pieces = next;
        }
    }
    HeapExhaustion(const HeapExhaustion&) = delete;
    HeapExhaustion& operator=(const HeapExhaustion&) = delete;

private:
    struct Piece {
        Piece* next;
        size_t size;
    };
    Piece* m_pieces = nullptr;
};
