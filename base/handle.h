#pragma once
// Owners for Win32 handles: one owner closes each handle, on every path.
// Copying is deleted so a handle can never be closed twice; moving hands the
// duty over.

#include <windows.h>
#include <wininet.h>

template <typename Traits>
class CUniqueHandle {
public:
    using Handle = typename Traits::Handle;

    CUniqueHandle() = default;
    explicit CUniqueHandle(Handle handle) : m_handle(handle) {}
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_handle(other.release()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~CUniqueHandle() { reset(); }

    Handle get() const { return m_handle; }
    bool valid() const { return Traits::IsValid(m_handle); }
    explicit operator bool() const { return valid(); }
    // Closes the handle held before, if any.
    void reset(Handle handle = Traits::Invalid()) {
        if (Traits::IsValid(m_handle)) Traits::Close(m_handle);
        m_handle = handle;
    }
    Handle release() {
        Handle handle = m_handle;
        m_handle = Traits::Invalid();
        return handle;
    }

private:
    Handle m_handle = Traits::Invalid();
};

// The traits of a handle kind that is null when absent; the kind adds its
// Close.
template <typename H>
struct NullWhenAbsent {
    using Handle = H;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
};

struct KernelHandleTraits {  // threads, events: null when absent
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFileW: INVALID_HANDLE_VALUE when absent
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { FindClose(h); }
};
struct LibraryHandleTraits : NullWhenAbsent<HMODULE> { static void Close(Handle h) { FreeLibrary(h); } };
struct InternetHandleTraits : NullWhenAbsent<HINTERNET> { static void Close(Handle h) { InternetCloseHandle(h); } };

using CKernelHandle = CUniqueHandle<KernelHandleTraits>;
using CFileHandle = CUniqueHandle<FileHandleTraits>;
using CFindHandle = CUniqueHandle<FindHandleTraits>;
using CLibraryHandle = CUniqueHandle<LibraryHandleTraits>;
using CInternetHandle = CUniqueHandle<InternetHandleTraits>;
