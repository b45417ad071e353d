#include "download/file_name.h"

#include <vector>

#include "base/bare_file_name.h"

CWideString FileNameFromAddress(const CWideString& address) {
    // The query and fragment are not part of the path: a "/" inside them must
    // not choose the name.
    const int length = address.GetLength();
    int end = 0;
    while (end < length && address[end] != L'?' && address[end] != L'#') ++end;
    std::vector<CWideString> pieces;
    if (CWideString::Split(address.Mid(0, end), L"/", pieces) == 0) return CWideString();
    const CWideString& name = pieces.back();
    return IsBareFileName(name) ? name : CWideString();
}
