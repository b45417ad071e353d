#pragma once
// Reference-counted, copy-on-write strings over the block pool.
//
// A string object is exactly one pointer to its terminated characters, so it
// can be handed to any call that takes a C string. Copies share one block;
// every write goes through Prepare or MakePrivateCopy, so a holder never sees
// its text change behind its back. Counts change only with interlocked calls:
// blocks travel between the user-interface thread and the download worker.
//
// Never pass a string object itself through "..." (Format, wsprintf): the
// compiler passes class objects there by hidden reference. Pass c_str().

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>
#include <vector>

#include "base/block_pool.h"

template <typename Ch>
class CSharedString {
public:
    // The longest text a block can hold, in bytes and in characters. Longer
    // texts are an allocation failure (std::bad_alloc), never a wrapped size.
    static constexpr int kMaxTextBytes = kMaxBlockSize - kBlockHeaderSize - 2;
    static constexpr int kMaxLength = kMaxTextBytes / static_cast<int>(sizeof(Ch));

    CSharedString() : m_chars(EmptyChars()) {}
    CSharedString(const Ch* text) : m_chars(EmptyChars()) { AssignText(text); }  // NOLINT: implicit by design
    template <typename C = Ch, typename = std::enable_if_t<std::is_same_v<C, char>>>
    explicit CSharedString(char c) : m_chars(EmptyChars()) {
        const char text[2] = {c, 0};
        AssignText(text);
    }
    CSharedString(const CSharedString& other) : m_chars(other.m_chars) { ShareBlock(Header()); }
    CSharedString(CSharedString&& other) noexcept : m_chars(other.m_chars) { other.m_chars = EmptyChars(); }
    ~CSharedString() { ReleaseBlock(Header()); }

    CSharedString& operator=(const CSharedString& other) {
        if (m_chars != other.m_chars) {
            StringBlock* old = Header();
            m_chars = other.m_chars;
            ShareBlock(Header());
            ReleaseBlock(old);
        }
        return *this;
    }
    CSharedString& operator=(CSharedString&& other) noexcept {
        if (this != &other) {
            ReleaseBlock(Header());
            m_chars = other.m_chars;
            other.m_chars = EmptyChars();
        }
        return *this;
    }
    CSharedString& operator=(const Ch* text) {
        AssignText(text);
        return *this;
    }
    // Text in the system's ANSI code page, converted to UTF-16.
    template <typename C = Ch, typename = std::enable_if_t<std::is_same_v<C, wchar_t>>>
    CSharedString& operator=(const char* ansi) {
        AssignAnsi(ansi);
        return *this;
    }

    CSharedString& operator+=(const CSharedString& other) {
        const int addBytes = other.Header()->length;
        if (addBytes == 0) return *this;
        const int ownBytes = Header()->length;
        if (addBytes > kMaxTextBytes - ownBytes) throw std::bad_alloc();
        CSharedString joined;
        joined.Prepare(ownBytes + addBytes);
        std::memcpy(joined.m_chars, m_chars, static_cast<size_t>(ownBytes));
        std::memcpy(reinterpret_cast<char*>(joined.m_chars) + ownBytes, other.m_chars, static_cast<size_t>(addBytes));
        joined.Header()->length = ownBytes + addBytes;
        *this = static_cast<CSharedString&&>(joined);
        return *this;
    }
    friend CSharedString operator+(const CSharedString& left, const CSharedString& right) {
        CSharedString result(left);
        result += right;
        return result;
    }
    friend CSharedString operator+(const CSharedString& left, const Ch* right) {
        CSharedString result(left);
        if (right) result += CSharedString(right);
        return result;
    }

    operator const Ch*() const { return m_chars; }  // NOLINT: strings go wherever C text is expected
    const Ch* c_str() const { return m_chars; }
    int GetLength() const { return Header()->length / static_cast<int>(sizeof(Ch)); }
    bool IsEmpty() const { return Header()->length == 0; }

    friend bool operator==(const CSharedString& a, const CSharedString& b) {
        return a.Header()->length == b.Header()->length &&
               std::memcmp(a.m_chars, b.m_chars, static_cast<size_t>(a.Header()->length)) == 0;
    }
    friend bool operator==(const CSharedString& a, const Ch* b) { return a == CSharedString(b); }
    friend bool operator!=(const CSharedString& a, const CSharedString& b) { return !(a == b); }

    // Substring of `count` characters from `start`; negative values count as 0.
    // The whole text comes back as a shared copy.
    CSharedString Mid(int start, int count) const {
        if (start < 0) start = 0;
        if (count < 0) count = 0;
        const long long length = GetLength();
        long long n;
        if (length < start) n = 0;
        else if (length < static_cast<long long>(start) + count) n = length - start;
        else n = count;
        if (start == 0 && n == length) return *this;
        CSharedString result;
        if (n > 0) {
            const int bytes = static_cast<int>(n) * static_cast<int>(sizeof(Ch));
            result.Prepare(bytes);
            std::memcpy(result.m_chars, m_chars + start, static_cast<size_t>(bytes));
            result.Header()->length = bytes;
        }
        return result;
    }

    // Splits `text` at every `separator`. Empty pieces between separators (or
    // before a leading one) are kept; a trailing separator adds no empty piece.
    static int Split(CSharedString text, CSharedString separator, std::vector<CSharedString>& parts) {
        parts.clear();
        const int length = text.GetLength();
        const int sepLength = separator.GetLength();
        if (length == 0 || sepLength == 0) return 0;
        int p = 0;
        while (p <= length) {
            const Ch* found = Find(text.m_chars + p, separator.m_chars);
            if (!found) break;
            const int f = static_cast<int>(found - text.m_chars);
            parts.push_back(text.Mid(p, f - p));
            p = f + sepLength;
        }
        if (p != length) parts.push_back(text.Mid(p, length - p));
        return static_cast<int>(parts.size());
    }

    // Only U+0020 counts as a space. Each returns how many characters it removed.
    int TrimLeft() {
        const int length = GetLength();
        if (length <= 0 || m_chars[0] != Ch(' ')) return 0;
        int i = 0;
        while (i < length && m_chars[i] == Ch(' ')) ++i;
        RemoveLeading(i, length);
        return i;
    }
    int TrimRight() {
        const int length = GetLength();
        if (length <= 0 || m_chars[length - 1] != Ch(' ')) return 0;
        int k = length;
        while (k > 0 && m_chars[k - 1] == Ch(' ')) --k;
        if (k == 0) {
            MakeEmpty();
        } else {
            MakePrivateCopy();
            m_chars[k] = 0;
            Header()->length = k * static_cast<int>(sizeof(Ch));
        }
        return length - k;
    }
    // A lone character is left alone, even a lone backslash.
    int TrimLeadingBackslashes() {
        const int length = GetLength();
        if (length <= 1) return 0;
        int b = 0;
        while (b < length && m_chars[b] == Ch('\\')) ++b;
        if (b == 0) return 0;
        RemoveLeading(b, length);
        return b;
    }

    // printf-style formatting into this string (wide strings only). The room is
    // worked out from the format and arguments first, and measured exactly when
    // that estimate is too low; the write never goes past it. An argument may
    // be this string's own text. The string becomes empty when the formatter
    // writes nothing or fails, when the text would be longer than kMaxLength,
    // and for a conversion that writes through an argument ("%n", with any
    // size prefixes). Throws std::bad_alloc when the heap has no room.
    void Format(const Ch* format, ...);

    // Validated integer conversion (narrow strings only): digits and "." are
    // accepted anywhere, "-" anywhere but first; anything else throws int 0,
    // and so do leading digits whose number does not fit in an int. The value
    // is atoi's of the whole text.
    int ToInt() const;

    // Writable buffer for `bytes` bytes of text: the own block when it is
    // unshared and roomy enough, else a fresh zeroed block from the pool.
    // The caller copies its text in and sets the length with SetByteLength.
    // A size outside 0..kMaxTextBytes, or a heap without room, throws
    // std::bad_alloc and leaves the string as it was; the room test below
    // must never see a wrapped size.
    Ch* Prepare(int bytes) {
        if (bytes < 0 || bytes > kMaxTextBytes) throw std::bad_alloc();
        StringBlock* block = Header();
        if (!IsEmptyRepresentation(block) && block->refs == 1 && block->blockSize - kBlockHeaderSize > bytes + 2) {
            std::memset(m_chars, 0, static_cast<size_t>(block->blockSize - kBlockHeaderSize));
            block->length = 0;
            return m_chars;
        }
        // The new block is taken before the old one is let go: if the pool
        // throws, this string still holds its text and its block.
        StringBlock* fresh = bytes > 0 ? PoolAllocate(bytes + 14) : nullptr;
        ReleaseBlock(block);
        if (fresh) {
            std::memset(fresh + 1, 0, static_cast<size_t>(fresh->blockSize - kBlockHeaderSize));
            fresh->refs = 1;
            fresh->length = 0;
            m_chars = reinterpret_cast<Ch*>(fresh + 1);
        } else {
            m_chars = EmptyChars();
        }
        return m_chars;
    }
    void SetByteLength(int bytes) {
        if (!IsEmptyRepresentation(Header())) Header()->length = bytes;
    }
    // Room for text in the current block, in characters, terminator excluded.
    int Capacity() const {
        const StringBlock* block = Header();
        if (IsEmptyRepresentation(block)) return 0;
        return (block->blockSize - kBlockHeaderSize - 2) / static_cast<int>(sizeof(Ch));
    }
    void MakeEmpty() {
        ReleaseBlock(Header());
        m_chars = EmptyChars();
    }

    // For tests: the block this string points into.
    const StringBlock* Block() const { return Header(); }

private:
    static Ch* EmptyChars() { return reinterpret_cast<Ch*>(&GetEmptyRepresentation()->emptyText); }
    static void ShareBlock(StringBlock* block) {
        if (!IsEmptyRepresentation(block)) InterlockedIncrement(&block->refs);
    }
    static void ReleaseBlock(StringBlock* block) {
        if (!IsEmptyRepresentation(block) && InterlockedDecrement(&block->refs) == 0) PoolRelease(block);
    }
    static const Ch* Find(const Ch* text, const Ch* what) {
        if constexpr (std::is_same_v<Ch, wchar_t>) return std::wcsstr(text, what);
        else return std::strstr(text, what);
    }
    static size_t TextLength(const Ch* text) {
        if constexpr (std::is_same_v<Ch, wchar_t>) return std::wcslen(text);
        else return std::strlen(text);
    }

    StringBlock* Header() const {
        return reinterpret_cast<StringBlock*>(reinterpret_cast<char*>(m_chars) - kBlockHeaderSize);
    }

    bool PointsIntoOwnBlock(const void* text) const {
        const StringBlock* block = Header();
        if (IsEmptyRepresentation(block)) return false;
        const char* begin = reinterpret_cast<const char*>(block);
        const char* p = static_cast<const char*>(text);
        return p >= begin && p < begin + block->blockSize;
    }

    void AssignText(const Ch* text) {
        if (!text || !*text) {
            MakeEmpty();
            return;
        }
        // Prepare may reuse or free our own block, so a text taken from it is
        // copied out first.
        if (PointsIntoOwnBlock(text)) {
            CSharedString copy(text);
            *this = static_cast<CSharedString&&>(copy);
            return;
        }
        const size_t length = TextLength(text);
        if (length > static_cast<size_t>(kMaxLength)) throw std::bad_alloc();
        const int bytes = static_cast<int>(length * sizeof(Ch));
        Prepare(bytes);
        std::memcpy(m_chars, text, static_cast<size_t>(bytes));
        Header()->length = bytes;
    }

    void AssignAnsi(const char* ansi) {
        // m counts the terminator; an empty text takes no block.
        const int m = ansi ? MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0) : 0;
        if (m <= 1) {
            MakeEmpty();
            return;
        }
        if (m > kMaxLength) throw std::bad_alloc();
        Prepare(2 * m);
        const int written = MultiByteToWideChar(CP_ACP, 0, ansi, -1, m_chars, m);
        if (written <= 0) {
            MakeEmpty();
            return;
        }
        Header()->length = 2 * written - 2;
    }

    // Every in-place change works on a block of its own, a new one even when
    // the old one was not shared. The copy is made apart and only then
    // replaces this string's block, so a failed allocation changes nothing.
    void MakePrivateCopy() {
        const int bytes = Header()->length;
        CSharedString copy;
        copy.Prepare(bytes);
        std::memcpy(copy.m_chars, m_chars, static_cast<size_t>(bytes));
        copy.Header()->length = bytes;
        *this = static_cast<CSharedString&&>(copy);
    }

    void RemoveLeading(int count, int length) {
        if (count == length) {
            MakeEmpty();
            return;
        }
        MakePrivateCopy();
        std::memmove(m_chars, m_chars + count, static_cast<size_t>(length - count + 1) * sizeof(Ch));
        Header()->length = (length - count) * static_cast<int>(sizeof(Ch));
    }

    Ch* m_chars;
};

using CWideString = CSharedString<wchar_t>;
using CNarrowString = CSharedString<char>;

static_assert(sizeof(CWideString) == sizeof(wchar_t*), "a string object is one pointer");

template <>
void CSharedString<wchar_t>::Format(const wchar_t* format, ...);
template <>
int CSharedString<char>::ToInt() const;
