#include "update/manifest_download.h"

#include <cstdlib>
#include <new>

namespace {

// The announced body length, or 0 when there is none or it cannot be read.
DWORD AnnouncedLength(const CHttpGet& request) {
    wchar_t text[CHttpGet::kLengthTextUnits];
    if (!request.ContentLengthText(text)) return 0;
    // _wtoi's leading digits: a length that is off can only fail the check,
    // since it is bounded here and the reader refuses a cut manifest.
    const int length = _wtoi(text);
    return length > 0 ? static_cast<DWORD>(length) : 0;
}

}  // namespace

bool CManifestDownload::Fetch(const wchar_t* address, DWORD timeoutMs) {
    // RELOAD: neither the local cache nor a proxy may hand us an old manifest.
    if (!m_request.Open(kCheckAgent, address, INTERNET_FLAG_RELOAD, timeoutMs)) return false;

    const DWORD length = AnnouncedLength(m_request);
    if (length < 1 || length > MAX_MANIFEST_SIZE) return false;

    m_body.reset(new (std::nothrow) char[length + 1]);
    if (!m_body) return false;
    m_length = length;
    if (!ReadBody()) {
        m_body.reset();
        m_length = 0;
        return false;
    }
    m_body[length] = 0;
    return true;
}

// Reads exactly m_length bytes. Never asks for more than is missing: bytes
// past the announced length are not the manifest's and are left unread.
bool CManifestDownload::ReadBody() {
    DWORD received = 0;
    while (received < m_length) {
        const DWORD missing = m_length - received;
        const DWORD want = missing < MANIFEST_READ_CHUNK ? missing : MANIFEST_READ_CHUNK;
        DWORD got = 0;
        if (!m_request.Read(m_body.get() + received, want, got) || got == 0) return false;
        received += got;
    }
    return true;
}
