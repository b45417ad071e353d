// Fuzz driver for ReadUpdateManifest: documents mutated from the sample
// manifests in tests/update/manifests, and random ones, fed to the reader one
// after another. An input fails the run when it crashes the reader, keeps it
// busy longer than the hang limit, or leaves a string block or a heap
// allocation behind. The failing input is written to a file and its number
// printed; --only=N replays it.
//
//   manifest_fuzz [--runs=N] [--seed=S] [--seeds=DIR] [--out=DIR] [--only=N] [--hang-ms=MS]
//
// The test suite runs a few thousand inputs (see update_tests.cmake); longer
// runs are for hand use: manifest_fuzz --runs=1000000 --seed=$RANDOM

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/block_pool.h"
#include "update/manifest_reader.h"

// Every heap allocation of the process goes through these, so the reader's
// own (TinyXML's nodes and strings among them) can be counted.
namespace {
// Blocks from the replaced new not yet deleted; atomic because every thread allocates through
// these operators.
std::atomic<long long> g_liveAllocations{0};
}

void* operator new(size_t size) {
    // A zero-size request takes one byte, since malloc(0) may return null and a throwing new must
    // not.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++g_liveAllocations;
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (p) ++g_liveAllocations;
    return p;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every delete form ends here, so each allocation is counted down once whichever form frees it;
// deleting null leaves the count alone, matching a new that counted nothing.
void operator delete(void* p) noexcept {
    if (!p) return;
    --g_liveAllocations;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

// xorshift64*: small, fast and the same on every machine, so a seed and an
// input number name one input for good.
class Random {
public:
    // The seed is scrambled and 1 added, so seed 0 starts from state 1; from a zero state xorshift
    // would return only zeros.
    explicit Random(unsigned long long seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    unsigned long long Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    // Below(0) yields 0 without dividing by zero; for n above 0 the result lies in 0 to n-1.
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
    bool OneIn(size_t n) { return Below(n) == 0; }

private:
    unsigned long long m_state;
};

// Fragments that Mutate inserts and RandomDocument strings together: markup delimiters, entity
// references whole and cut off, the manifest's element and attribute names, XML declarations and
// raw high bytes.
const char* const kTokens[] = {
    "<", ">", "</", "/>", "<?", "?>", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE x>", "=", "\"", "'", "&",
    "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#", "&#x", "&#46;", "&#x2E;", ";", ".", "..", "-", " ", "\t",
    "\r\n", "\n", "QuorvelNews", "product", "QuorvelPro", "file", "latest-version", "test-ver", "name", "size",
    "bits", "<QuorvelNews>", "</QuorvelNews>", "<product>", "</product>", "<QuorvelPro", "</QuorvelPro>", "<file>",
    "</file>", "<file/>", " latest-version=\"", " test-ver=\"", " name=\"", " size=\"", " bits=\"",
    "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\xEF\xBB\xBF", "\xEF", "\xEF\xBB",
    "\xC3\xA9", "\xE9", "\xFF", "http://", "updates.quorvel.example", "/go.php?type=check&amp;update=Quorvel",
};
// Values dropped into version, test-ver and size attributes: both sides of the 32-bit signed
// limits, a number past 64 bits, empty and dot-only text, malformed version triples and padded
// numbers.
const char* const kNumbers[] = {"0", "1", "-1", "255", "256", "-256", "2147483647", "2147483648", "-2147483648",
                                "99999999999999999999", "", ".", "..", "3.1.7", "2.10.3", "3..1", ".5.1", "2.x.1",
                                "1-", "1.2.3.4", "0x10", " 7", "7 "};
const char kPunctuation[] = "<>/!?-.\"'=&;# \n\r\t0123456789xQf";

template <size_t N>
const char* Pick(Random& r, const char* const (&list)[N]) {
    return list[r.Below(N)];
}

// Applies one to eight random edits; at runs from 0 to the size, so inserts may append, and the
// size is cut back to 300000 after each step so splicing cannot grow it without end.
void Mutate(std::string& s, Random& r, const std::vector<std::string>& seeds) {
    const size_t steps = 1 + r.Below(8);
    for (size_t step = 0; step < steps; ++step) {
        const size_t at = r.Below(s.size() + 1);
        switch (r.Below(10)) {
        case 0:
            if (!s.empty()) s[r.Below(s.size())] ^= static_cast<char>(1u << r.Below(8));
            break;
        case 1:
            if (!s.empty()) s[r.Below(s.size())] = static_cast<char>(r.Below(256));
            break;
        case 2:
            if (!s.empty()) s[r.Below(s.size())] = kPunctuation[r.Below(sizeof kPunctuation - 1)];
            break;
        case 3:
            // Removes up to min(remaining, 64) + 1 bytes: at 10 in a 20-byte string, 1 to 11.
            // erase clamps a count past the end, and at equal to the size removes nothing.
            if (!s.empty()) s.erase(at, 1 + r.Below(std::min<size_t>(s.size() - std::min(at, s.size()), 64) + 1));
            break;
        case 4: {
            if (s.empty()) break;
            const size_t from = r.Below(s.size());
            const std::string piece = s.substr(from, 1 + r.Below(64));
            s.insert(at, piece);
            break;
        }
        case 5:
            s.insert(at, Pick(r, kTokens));
            break;
        case 6: {
            const std::string& other = seeds[r.Below(seeds.size())];
            // Joins this string's head to a random, possibly empty, tail of a seed; seeds is not
            // empty because wmain stops when ReadSeeds loaded none.
            s = s.substr(0, at) + other.substr(r.Below(other.size() + 1));
            break;
        }
        case 7:
            s.resize(at);
            break;
        case 8: {
            // A number where a number stands: versions, test-ver, size.
            size_t digit = s.find_first_of("0123456789", at);
            if (digit == std::string::npos) digit = s.find_first_of("0123456789");
            if (digit == std::string::npos) break;
            size_t end = s.find_first_not_of("0123456789.-", digit);
            if (end == std::string::npos) end = s.size();
            s.replace(digit, end - digit, Pick(r, kNumbers));
            break;
        }
        case 9:
            // Element names in another letter case.
            if (!s.empty()) {
                char& c = s[r.Below(s.size())];
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            break;
        }
        if (s.size() > 300000) s.resize(300000);
    }
}

// One name in four is 1 to 6 random lowercase letters; the rest mix the manifest's names with
// unrelated ones.
std::string RandomName(Random& r) {
    static const char* const names[] = {"QuorvelNews", "product", "QuorvelPro", "file", "x", "news", "a"};
    if (r.OneIn(4)) {
        std::string n;
        const size_t len = 1 + r.Below(6);
        for (size_t i = 0; i < len; ++i) n += static_cast<char>('a' + r.Below(26));
        return n;
    }
    return Pick(r, names);
}

// Appends one element with up to three attributes; one in five is self-closing, and about one in
// ten open elements never gets its end tag, leaving the document malformed.
void RandomElement(std::string& out, Random& r, int depth) {
    const std::string name = RandomName(r);
    out += "<" + name;
    const size_t attributes = r.Below(4);
    for (size_t i = 0; i < attributes; ++i) {
        static const char* const keys[] = {"latest-version", "test-ver", "name", "size", "bits", "k"};
        out += std::string(" ") + Pick(r, keys) + "=\"" + Pick(r, kNumbers) + "\"";
    }
    if (r.OneIn(5)) {
        out += "/>";
        return;
    }
    out += ">";
    // Children stop past depth 6; deep nesting is left to case 4 of RandomDocument.
    const size_t children = depth > 6 ? 0 : r.Below(4);
    for (size_t i = 0; i < children; ++i) {
        if (r.OneIn(3)) out += r.OneIn(2) ? "http://dl.example/q.exe" : Pick(r, kTokens);
        else RandomElement(out, r, depth + 1);
    }
    if (!r.OneIn(10)) out += "</" + name + ">";
}

std::string RandomDocument(Random& r) {
    std::string s;
    switch (r.Below(5)) {
    case 0: {  // bytes
        const size_t len = r.Below(200);
        // Bytes run from 1 to 255, never 0: the reader gets a zero-terminated string, so a zero
        // would end the input early.
        for (size_t i = 0; i < len; ++i) s += static_cast<char>(1 + r.Below(255));
        break;
    }
    case 1: {  // token soup
        const size_t count = r.Below(60);
        for (size_t i = 0; i < count; ++i) s += r.OneIn(3) ? Pick(r, kNumbers) : Pick(r, kTokens);
        break;
    }
    case 2:  // a tree of likely and unlikely names
        if (r.OneIn(2)) s += "<?xml version=\"1.0\"?>";
        RandomElement(s, r, 0);
        break;
    case 3: {  // the right shape with random values
        // The manifest's element layout is kept; only attribute values, the name and the file text
        // vary.
        s = std::string("<QuorvelNews><product><QuorvelPro latest-version=\"") + Pick(r, kNumbers) + "\" test-ver=\"" +
            Pick(r, kNumbers) + "\" name=\"" + Pick(r, kTokens) + "\"><file size=\"" + Pick(r, kNumbers) + "\">" +
            Pick(r, kTokens) + "</file></QuorvelPro></product></QuorvelNews>";
        break;
    }
    case 4: {  // deep or wide: nesting past the stack, or many siblings
        // One time in four the shape repeats up to 99999 times, otherwise up to 2999; repeated <a>
        // nests one level deeper each time, the others add siblings, and nothing closes the
        // document.
        const std::string shape = r.OneIn(2) ? "<a>" : (r.OneIn(2) ? "<a/>" : "<a><!--x-->");
        const size_t count = r.OneIn(4) ? r.Below(100000) : r.Below(3000);
        s = "<QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro>";
        for (size_t i = 0; i < count; ++i) s += shape;
        break;
    }
    }
    return s;
}

// Loads each *.xml whole; a file that won't open is skipped and a short read keeps only the bytes
// read. The result tells whether any seed was loaded.
bool ReadSeeds(const std::wstring& folder, std::vector<std::string>& seeds) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*.xml").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        HANDLE file = CreateFileW((folder + L"\\" + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        std::string bytes(GetFileSize(file, nullptr), '\0');
        DWORD got = 0;
        if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
        bytes.resize(got);
        CloseHandle(file);
        seeds.push_back(bytes);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return !seeds.empty();
}

// The input being read, kept where the crash filter and the watchdog can
// write it out without allocating.
char* g_input = nullptr;
// Set by the main loop, read by the crash filter and the watchdog; g_inputStarted is 0 whenever no
// read runs, which keeps the watchdog quiet between inputs.
size_t g_inputSize = 0;
std::atomic<long long> g_inputNumber{-1};
std::atomic<ULONGLONG> g_inputStarted{0};
// Built once in wmain from --out and the seed; a later failure with the same seed overwrites the
// file.
wchar_t g_outPath[MAX_PATH];

// Uses only WriteFile and stack buffers, not the heap or stdio, because it runs in the crash
// filter or the watchdog while the reader may be stopped part-way.
void SaveInput(const char* reason) {
    HANDLE file = CreateFileW(g_outPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, g_input, static_cast<DWORD>(g_inputSize), &written, nullptr);
        CloseHandle(file);
    }
    char line[256];
    const int n = std::snprintf(line, sizeof line, "FAIL: %s at input %lld; the input is in %ls\n", reason,
                                g_inputNumber.load(), g_outPath);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

// The exception code goes into the reason; exit code 3 sets a crash apart from 1 for a leak, 2 for
// bad arguments and 4 for a hang.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "exception 0x%08lx", e->ExceptionRecord->ExceptionCode);
    SaveInput(reason);
    ExitProcess(3);
}

struct Options {
    long long runs = 5000;
    unsigned long long seed = 1;
    long long only = -1;
    DWORD hangMs = 10000;
    std::wstring seeds = RUZ_MANIFEST_DIR;
    std::wstring out = L".";
};

// Only --name=value forms are known, matched by prefix; anything else fails the parse. _wtoi64
// yields 0 for text that is not a number, so --runs=abc reads no inputs.
bool ParseOptions(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto value = [&a](const wchar_t* name) -> const wchar_t* {
            const size_t n = std::wcslen(name);
            return a.compare(0, n, name) == 0 ? a.c_str() + n : nullptr;
        };
        if (const wchar_t* v = value(L"--runs=")) o.runs = _wtoi64(v);
        else if (const wchar_t* v2 = value(L"--seed=")) o.seed = static_cast<unsigned long long>(_wtoi64(v2));
        else if (const wchar_t* v3 = value(L"--only=")) o.only = _wtoi64(v3);
        else if (const wchar_t* v4 = value(L"--hang-ms=")) o.hangMs = static_cast<DWORD>(_wtoi64(v4));
        else if (const wchar_t* v5 = value(L"--seeds=")) o.seeds = v5;
        else if (const wchar_t* v6 = value(L"--out=")) o.out = v6;
        else return false;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: manifest_fuzz [--runs=N] [--seed=S] [--seeds=DIR] [--out=DIR] [--only=N] "
                             "[--hang-ms=MS]\n");
        return 2;
    }
    std::vector<std::string> seeds;
    if (!ReadSeeds(options.seeds, seeds)) {
        std::fprintf(stderr, "no seed manifests (*.xml) in %ls\n", options.seeds.c_str());
        return 2;
    }
    std::swprintf(g_outPath, MAX_PATH, L"%ls\\manifest-fuzz-seed%llu-failure.xml", options.out.c_str(), options.seed);
    // Keeps Windows from showing an error box, which would stall an unattended run instead of
    // reaching OnCrash.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);

    // Polls every 100 ms and ends the process with 4 once a read has run longer than hangMs;
    // detached since it never returns.
    std::thread watchdog([&options] {
        for (;;) {
            const ULONGLONG started = g_inputStarted.load();
            if (started && GetTickCount64() - started > options.hangMs) {
                SaveInput("hang");
                ExitProcess(4);
            }
            Sleep(100);
        }
    });
    watchdog.detach();

    Random random(options.seed);
    long long accepted = 0;
    ULONGLONG slowestMs = 0;
    std::string input;
    std::vector<char> buffer;
    for (long long n = 0; n < options.runs; ++n) {
        // Every input is made, so --only=N meets the same random state.
        if (random.OneIn(4)) {
            input = RandomDocument(random);
        } else {
            input = seeds[random.Below(seeds.size())];
            Mutate(input, random, seeds);
        }
        // With --only=N the loop still makes every input up to runs; an N at or past runs reads
        // nothing.
        if (options.only >= 0 && n != options.only) continue;

        // The reader gets a zero-terminated copy that stays put until the next input; g_inputSize
        // leaves the terminator out so a saved failure holds exactly the input.
        buffer.assign(input.begin(), input.end());
        buffer.push_back('\0');
        g_input = buffer.data();
        g_inputSize = input.size();
        g_inputNumber = n;

        // Both counts are taken tight around the read, and the UpdateInfo lives only inside the
        // braces, so whatever it allocated is freed before the heap is counted again.
        const PoolStats poolBefore = GetPoolStats();
        const long long heapBefore = g_liveAllocations.load();
        const ULONGLONG start = GetTickCount64();
        g_inputStarted = start;
        bool read;
        {
            UpdateInfo info;
            read = ReadUpdateManifest(g_input, info);
        }
        g_inputStarted = 0;
        slowestMs = std::max(slowestMs, GetTickCount64() - start);
        const PoolStats poolAfter = GetPoolStats();
        const long long heapAfter = g_liveAllocations.load();
        if (poolAfter.handedOut - poolAfter.takenBack != poolBefore.handedOut - poolBefore.takenBack) {
            SaveInput("string blocks left behind");
            return 1;
        }
        if (heapAfter != heapBefore) {
            SaveInput("heap allocations left behind");
            return 1;
        }
        if (read) ++accepted;
    }
    std::printf("manifest_fuzz: seed %llu, %lld inputs, %lld read as manifests, %zu seed files, slowest %llu ms\n",
                options.seed, options.runs, accepted, seeds.size(), slowestMs);
    return 0;
}
