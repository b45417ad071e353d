#pragma once
// What the code under test asks of WinINet, seen from inside the test
// process: the import slots through which this program calls
// InternetCloseHandle and InternetReadFile are pointed at recorders that note
// each call and then hand it on to WinINet, which does all the work as
// before.

#include <cstddef>
#include <string>

// Records while it lives; one at a time.
class WinInetSpy {
public:
    WinInetSpy();
    ~WinInetSpy();
    WinInetSpy(const WinInetSpy&) = delete;
    WinInetSpy& operator=(const WinInetSpy&) = delete;

    // One letter a closed handle, in order: "r" a request, "c" a connection,
    // "i" an internet handle, "?" another kind, "x" a handle that was no
    // longer open (closing a parent first takes its children with it).
    std::string Closes() const;
    // How many reads of a body have begun: a reader that waits for data the
    // server holds back is inside the last of them.
    size_t ReadsStarted() const;
};
