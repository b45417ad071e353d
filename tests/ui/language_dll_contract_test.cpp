// What every shipped language DLL must hold for the program to work with it,
// checked on the files in the package's Language folder as they are found
// when the tests run: a DLL added later is checked without touching this file.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/languages/language_ids.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"

namespace {

std::wstring LanguageDir() { return PackageDir() + L"\\Language"; }

// Lists the .dll files of the Language folder by name, skipping directories, and sorts them so the
// parameterised tests come out in a fixed order. A missing folder yields an empty list, which
// creates no LanguageDll tests and fails the shipping test once for every known language.
std::vector<std::wstring> ShippedDllNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((LanguageDir() + L"\\*.dll").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Six ids whose order matches KnownLanguage::strings; the two are walked by the same index.
const UINT kStringIds[] = {IDS_UPDATE_CAPTION,     IDS_CANCEL_DOWNLOAD_CAPTION, IDS_LANGUAGE_NAME,
                           IDS_UPDATE_PROMPT,      IDS_UPDATE_RELEASE_TAG,      IDS_CANCEL_DOWNLOAD_PROMPT};

// The texts of one language, as its translators wrote them.
struct KnownLanguage {
    LANGID language;              // the LANGUAGE of every resource in the file
    const wchar_t* strings[6];    // the strings of kStringIds, in that order
    const wchar_t* dialogCaption; // of the download dialog's template
    const wchar_t* cancelButton;
};

// The languages the package promises. Every text is compared whole, so a
// source read in the wrong code page, or a translation changed by mistake,
// shows here.
const std::map<std::wstring, KnownLanguage>& KnownLanguages() {
    // Built once on first use; keys are file names as the folder listing gives them, compared by
    // std::map case-sensitively, so a file that differs only in case is not matched.
    static const std::map<std::wstring, KnownLanguage> known = {
        {L"QVRes_ENU.dll",
         {0x0409,
          {L"Update Available", L"Cancel Download", L"English",
           L"A new version of %s is available: %s (%s).\n\nDo you want to download it now?", L"final version",
           L"Do you want to cancel the download?"},
          L"Downloading", L"Cancel"}},
        {L"QVRes_DEU.dll",
         {0x0407,
          {L"Update verfügbar", L"Download abbrechen", L"Deutsch",
           L"Eine neue Version von %s ist verfügbar: %s (%s).\n\nMöchten Sie sie jetzt herunterladen?",
           L"finale Version", L"Möchten Sie den Download abbrechen?"},
          L"Wird heruntergeladen", L"Abbrechen"}},
        // French puts a no-break space (U+00A0) before ":" and "?".
        {L"QVRes_FRA.dll",
         {0x040C,
          {L"Mise à jour disponible", L"Annuler le téléchargement", L"Français",
           L"Une nouvelle version de %s est disponible\u00a0: %s (%s).\n\nVoulez-vous la télécharger maintenant\u00a0?",
           L"version finale", L"Voulez-vous annuler le téléchargement\u00a0?"},
          L"Téléchargement en cours", L"Annuler"}},
        {L"QVRes_ESN.dll",
         {0x0C0A,
          {L"Actualización disponible", L"Cancelar descarga", L"Español",
           L"Hay una nueva versión de %s disponible: %s (%s).\n\n¿Desea descargarla ahora?", L"versión final",
           L"¿Desea cancelar la descarga?"},
          L"Descargando", L"Cancelar"}},
        {L"QVRes_ITA.dll",
         {0x0410,
          {L"Aggiornamento disponibile", L"Annulla download", L"Italiano",
           L"È disponibile una nuova versione di %s: %s (%s).\n\nScaricarla ora?", L"versione finale",
           L"Annullare il download?"},
          L"Download in corso", L"Annulla"}},
        {L"QVRes_PTB.dll",
         {0x0416,
          {L"Atualização disponível", L"Cancelar download", L"Português (Brasil)",
           L"Uma nova versão do %s está disponível: %s (%s).\n\nDeseja baixá-la agora?", L"versão final",
           L"Deseja cancelar o download?"},
          L"Baixando", L"Cancelar"}},
        {L"QVRes_NLD.dll",
         {0x0413,
          {L"Update beschikbaar", L"Download annuleren", L"Nederlands",
           L"Er is een nieuwe versie van %s beschikbaar: %s (%s).\n\nWilt u deze nu downloaden?",
           L"definitieve versie", L"Wilt u de download annuleren?"},
          L"Bezig met downloaden", L"Annuleren"}},
        {L"QVRes_PLK.dll",
         {0x0415,
          {L"Dostępna aktualizacja", L"Anulowanie pobierania", L"Polski",
           L"Dostępna jest nowa wersja programu %s: %s (%s).\n\nCzy chcesz ją teraz pobrać?", L"wersja finalna",
           L"Czy chcesz anulować pobieranie?"},
          L"Pobieranie", L"Anuluj"}},
        {L"QVRes_RUS.dll",
         {0x0419,
          {L"Доступно обновление", L"Отмена скачивания", L"Русский",
           L"Доступна новая версия программы %s: %s (%s).\n\nСкачать её сейчас?", L"финальная версия",
           L"Отменить скачивание?"},
          L"Скачивание", L"Отмена"}},
        {L"QVRes_JPN.dll",
         {0x0411,
          {L"更新プログラムを利用できます", L"ダウンロードの中止", L"日本語",
           L"%s の新しいバージョン %s (%s) を利用できます。\n\n今すぐダウンロードしますか?", L"正式版",
           L"ダウンロードを中止しますか?"},
          L"ダウンロード中", L"キャンセル"}},
        {L"QVRes_CHS.dll",
         {0x0804,
          {L"有可用的更新", L"取消下载", L"简体中文", L"%s 有新版本可用：%s（%s）。\n\n是否立即下载？", L"正式版",
           L"是否取消下载？"},
          L"正在下载", L"取消"}},
        {L"QVRes_KOR.dll",
         {0x0412,
          {L"업데이트 사용 가능", L"다운로드 취소", L"한국어",
           L"%s의 새 버전(%s, %s)을 사용할 수 있습니다.\n\n지금 다운로드하시겠습니까?", L"정식 버전",
           L"다운로드를 취소하시겠습니까?"},
          L"다운로드 중", L"취소"}},
    };
    return known;
}

std::wstring LoadText(HMODULE module, UINT id) {
    wchar_t buffer[1024] = {};
    // LoadStringW returns the number of characters copied and 0 when the id is missing, so a
    // missing string yields an empty text; a longer one is cut to 1023 characters.
    const int length = LoadStringW(module, id, buffer, 1024);
    return std::wstring(buffer, length > 0 ? length : 0);
}

// ---- the dialog template, standard or extended, read with bounds checks ----

struct TemplateControl {
    DWORD id = 0;
    std::wstring className;  // predefined classes by name: "Button", "Static", ...
    std::wstring text;
    DWORD style = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    std::wstring caption;
    std::wstring fontFace;
    std::vector<TemplateControl> controls;
};

// Reads fields in host byte order from a byte range. The first read past the end sets m_ok to
// false for good and yields a zero value, so a parser can read straight on and check ok() once at
// the end.
class Reader {
public:
    Reader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    template <typename T>
    T Get() {
        T value{};
        // Example: with 3 bytes left, Get<DWORD> fails, returns 0 and leaves m_pos where it was.
        if (m_pos + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    void Skip(size_t bytes) {
        if (m_pos + bytes > m_size) m_ok = false;
        else m_pos += bytes;
    }
    // Pads to the next multiple of 4 counted from the start of data: at m_pos 6 it skips (4 - 2) %
    // 4 = 2 bytes, at 8 it skips (4 - 0) % 4 = 0.
    void AlignTo4() { Skip((4 - m_pos % 4) % 4); }
    std::wstring String() {
        std::wstring text;
        // Reads UTF-16 units up to the terminating zero; when the data runs out the loop stops
        // with what it has and ok() false.
        for (wchar_t c = Get<wchar_t>(); m_ok && c; c = Get<wchar_t>()) text += c;
        return text;
    }
    // A name-or-ordinal field; ordinals of the predefined classes become names.
    std::wstring NameOrOrdinal() {
        // 0 means no name, 0xFFFF introduces a 16-bit ordinal, and any other value is the first
        // character of an inline string.
        const WORD first = Get<WORD>();
        if (first == 0x0000) return L"";
        if (first == 0xFFFF) {
            const WORD ordinal = Get<WORD>();
            static const wchar_t* const kClasses[] = {L"Button", L"Edit", L"Static", L"ListBox", L"ScrollBar", L"ComboBox"};
            // Ordinals 0x80 to 0x85 map in order to the six names; any other comes back as "#" and
            // its decimal value, e.g. 0x86 as "#134".
            if (ordinal >= 0x80 && ordinal <= 0x85) return kClasses[ordinal - 0x80];
            return L"#" + std::to_wstring(ordinal);
        }
        // The first WORD is already consumed, so it is put back in front of the rest of the
        // string.
        std::wstring text(1, static_cast<wchar_t>(first));
        return text + String();
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Fills dialog with the style, caption and font face and, for each control, its id, class, text
// and style, from either the standard or the extended template layout. Position, size, help ids
// and extended styles are skipped. Returns false when any read ran past size.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& dialog) {
    Reader r(data, size);
    // The extended layout begins with version 1 and signature 0xFFFF, seen here as the bytes 01 00
    // FF FF; anything else is read as the standard layout.
    const bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    WORD count = 0;
    if (extended) {
        r.Skip(4 + 4 + 4);  // version and signature, help id, extended style
        dialog.style = r.Get<DWORD>();
    } else {
        dialog.style = r.Get<DWORD>();
        r.Skip(4);  // extended style
    }
    // The item count sits after the styles in both layouts; x, y, cx and cy follow and are skipped
    // as four shorts.
    count = r.Get<WORD>();
    r.Skip(4 * sizeof(short));
    r.NameOrOrdinal();  // menu
    r.NameOrOrdinal();  // window class
    dialog.caption = r.String();
    // Font fields are present only with DS_SETFONT; the extended form adds weight, italic and
    // character set before the face name.
    if (dialog.style & DS_SETFONT) {
        r.Skip(sizeof(WORD));                                     // point size
        if (extended) r.Skip(sizeof(WORD) + 2 * sizeof(BYTE));    // weight, italic, character set
        dialog.fontFace = r.String();
    }
    // A large count over a truncated template ends at the first failed read instead of pushing
    // empty controls.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Each item starts on a 4-byte boundary after the previous item's variable-length fields.
        r.AlignTo4();
        TemplateControl control;
        if (extended) {
            r.Skip(4 + 4);  // help id, extended style
            control.style = r.Get<DWORD>();
            r.Skip(4 * sizeof(short));
            // The extended form holds a 32-bit id after the position fields; the standard form has
            // its style and extended style first and a 16-bit id after the position fields.
            control.id = r.Get<DWORD>();
        } else {
            control.style = r.Get<DWORD>();
            r.Skip(4 + 4 * sizeof(short));
            control.id = r.Get<WORD>();
        }
        control.className = r.NameOrOrdinal();
        control.text = r.NameOrOrdinal();
        // The size WORD is read first, then that many bytes are skipped; 0 skips nothing.
        r.Skip(r.Get<WORD>());  // creation data
        dialog.controls.push_back(control);
    }
    return r.ok();
}

// Case-insensitive, so a class name read from the template or from GetClassNameW matches whatever
// its case.
bool SameClass(const std::wstring& a, const wchar_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// ---- the module file itself ----

struct ModuleLayout {
    bool valid = false;
    bool isDll = false;
    // All ones until read, so a layout that stopped early never shows the entry point 0 that
    // ModuleIsResourcesOnly expects.
    DWORD entryPoint = 0xFFFFFFFF;
    std::vector<std::string> importedDlls;
    DWORD delayImportSize = 0;
    DWORD tlsSize = 0;
    std::vector<std::string> executableSections;
};

// Reads a 32-bit PE image from its file bytes, checking each read against the size with at(). It
// returns with valid false at the first header that is short or carries the wrong signature or
// magic, so a 64-bit image is rejected; valid becomes true only after the import table, if any,
// was read to its end.
ModuleLayout ReadModuleLayout(const std::string& file) {
    ModuleLayout layout;
    auto at = [&](size_t offset, size_t size) { return offset + size <= file.size(); };
    IMAGE_DOS_HEADER dos;
    if (!at(0, sizeof dos)) return layout;
    std::memcpy(&dos, file.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    // e_lfanew is a signed field, so it is checked positive before it is used as an offset.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 || !at(dos.e_lfanew, sizeof nt)) return layout;
    std::memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return layout;

    // The section table follows the optional header at the size the file header gives, not at
    // sizeof, so it is found whatever number of data directories the header holds.
    const size_t sectionTable = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    if (!at(sectionTable, sections.size() * sizeof(IMAGE_SECTION_HEADER))) return layout;
    std::memcpy(sections.data(), file.data() + sectionTable, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    // Maps an RVA to a file offset through the section whose raw data covers it; an RVA in no
    // section's raw data, such as one inside the headers, is not found.
    auto fileOffset = [&](DWORD rva, size_t& offset) {
        for (const IMAGE_SECTION_HEADER& s : sections)
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
                offset = s.PointerToRawData + (rva - s.VirtualAddress);
                return true;
            }
        return false;
    };

    layout.isDll = (nt.FileHeader.Characteristics & IMAGE_FILE_DLL) != 0;
    layout.entryPoint = nt.OptionalHeader.AddressOfEntryPoint;
    // Any section marked as code or executable counts; a section name fills up to 8 bytes with no
    // terminator, hence strnlen.
    for (const IMAGE_SECTION_HEADER& s : sections)
        if (s.Characteristics & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE))
            layout.executableSections.push_back(std::string(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8)));
    const auto& directories = nt.OptionalHeader.DataDirectory;
    layout.delayImportSize = directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size;
    layout.tlsSize = directories[IMAGE_DIRECTORY_ENTRY_TLS].Size;

    const IMAGE_DATA_DIRECTORY imports = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size != 0) {
        size_t offset = 0;
        if (!fileOffset(imports.VirtualAddress, offset)) return layout;
        // Descriptors follow one another until one with both Name and FirstThunk at 0, taken as
        // the end of the list.
        for (;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            IMAGE_IMPORT_DESCRIPTOR descriptor;
            if (!at(offset, sizeof descriptor)) return layout;
            std::memcpy(&descriptor, file.data() + offset, sizeof descriptor);
            if (descriptor.Name == 0 && descriptor.FirstThunk == 0) break;
            size_t nameOffset = 0;
            if (!fileOffset(descriptor.Name, nameOffset)) return layout;
            // The name is read as a C string from its file offset; the offset is clamped to the
            // file size, so one at the end gives an empty name.
            layout.importedDlls.push_back(file.c_str() + std::min(nameOffset, file.size()));
        }
    }
    layout.valid = true;
    return layout;
}

// ---- tests over the whole set ----

TEST(ShippedLanguages, EnglishAndTheElevenOtherLanguagesAreShipped) {
    const std::vector<std::wstring> names = ShippedDllNames();
    // Every known language must be among the files found; extra DLLs are allowed here and get the
    // per-DLL checks.
    for (const auto& known : KnownLanguages())
        EXPECT_NE(std::find(names.begin(), names.end(), known.first), names.end()) << known.first;
}

TEST(ShippedLanguages, EveryLanguageNameIsDistinct) {
    // Two DLLs under one name would hide one of them from the language list.
    std::set<std::wstring> seen;
    for (const std::wstring& name : ShippedDllNames()) {
        // Loaded as a data file, so its resources can be read while none of its code runs.
        HMODULE module = LoadLibraryExW((LanguageDir() + L"\\" + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << name;
        // The set rejects a repeat, so a second DLL with an already-seen language name fails here,
        // naming both the file and the name.
        EXPECT_TRUE(seen.insert(LoadText(module, IDS_LANGUAGE_NAME)).second)
            << name << " repeats " << LoadText(module, IDS_LANGUAGE_NAME);
        FreeLibrary(module);
    }
}

// ---- tests per DLL ----

class LanguageDll : public ::testing::TestWithParam<std::wstring> {
protected:
    void SetUp() override {
        m_path = LanguageDir() + L"\\" + GetParam();
        m_module = LoadLibraryExW(m_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // A failed ASSERT in SetUp skips the test body; m_module stays null and TearDown frees
        // nothing.
        ASSERT_NE(m_module, nullptr) << "loads as a data file";
    }
    void TearDown() override {
        if (m_module) FreeLibrary(m_module);
    }
    // Finds IDD_DOWNLOAD under resource type 5, the dialog type, and parses it. When data is given
    // it receives the raw template even if parsing then fails, so a test can create the dialog
    // from it.
    bool ReadDialog(DialogTemplate& dialog, const BYTE** data = nullptr) const {
        HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(IDD_DOWNLOAD), MAKEINTRESOURCEW(5));
        if (!found) return false;
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(m_module, found)));
        if (data) *data = bytes;
        return bytes && ParseDialogTemplate(bytes, SizeofResource(m_module, found), dialog);
    }

    std::wstring m_path;
    HMODULE m_module = nullptr;
};

TEST_P(LanguageDll, CarriesEveryTextTheProgramShows) {
    // Every text must exist in every DLL, known or not; only known DLLs are then compared text by
    // text.
    for (UINT id : kStringIds) EXPECT_FALSE(LoadText(m_module, id).empty()) << "string " << id;
    EXPECT_LE(LoadText(m_module, IDS_LANGUAGE_NAME).size(), 128u) << "the language list reads 128 characters of the name";
    const auto known = KnownLanguages().find(GetParam());
    if (known == KnownLanguages().end()) return;
    for (size_t i = 0; i < std::size(kStringIds); ++i)
        EXPECT_EQ(LoadText(m_module, kStringIds[i]), known->second.strings[i]) << "string " << kStringIds[i];
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(dialog)) << "the download dialog's template";
    EXPECT_EQ(dialog.caption, known->second.dialogCaption);
    for (const TemplateControl& control : dialog.controls) {
        // Only the IDCANCEL control is compared; a template without one passes here and fails in
        // DownloadDialogHoldsTheControlsTheProgramDrives.
        if (control.id != IDCANCEL) continue;
        EXPECT_EQ(control.text, known->second.cancelButton);
    }
}

// UTF-8 read as Windows-1252 (what a resource compiler does with a source
// that does not name its code page) turns "ü" into "Ã¼". Such a text maps
// back to Windows-1252 bytes that are valid UTF-8 beyond ASCII; no real text
// of a language does.
bool LooksLikeUtf8ReadAsAnsi(const std::wstring& text) {
    // An empty text cannot have been misread, so it is not flagged.
    if (text.empty()) return false;
    BOOL lossy = FALSE;
    // Two bytes per UTF-16 unit leave room enough, since code page 1252 gives at most one byte for
    // each character it can map.
    std::string bytes(text.size() * 2, '\0');
    // With WC_NO_BEST_FIT_CHARS, lossy reports any character outside code page 1252, such as
    // Cyrillic or CJK text; such a text cannot be UTF-8 read as 1252, so it is not flagged.
    const int length = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                           &bytes[0], static_cast<int>(bytes.size()), nullptr, &lossy);
    if (length <= 0 || lossy) return false;
    bytes.resize(length);
    // Pure ASCII is the same in both encodings, so it is not flagged.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    // Example: "Ã¼" maps back to the bytes C3 BC, which are valid UTF-8, so it is flagged; a real
    // "ü" maps to the single byte FC, which is not valid UTF-8.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0) > 0;
}

TEST_P(LanguageDll, TextsWereReadInTheCodePageOfTheirSource) {
    std::vector<std::wstring> texts;
    for (UINT id : kStringIds) texts.push_back(LoadText(m_module, id));
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(dialog)) << "the download dialog's template";
    texts.push_back(dialog.caption);
    // Control texts join the check; a control with an ordinal instead of a text adds its "#" form,
    // which is ASCII and never flagged.
    for (const TemplateControl& control : dialog.controls) texts.push_back(control.text);
    for (const std::wstring& text : texts) EXPECT_FALSE(LooksLikeUtf8ReadAsAnsi(text)) << text;
}

TEST_P(LanguageDll, UpdateQuestionTakesExactlyThreeTexts) {
    const std::wstring prompt = LoadText(m_module, IDS_UPDATE_PROMPT);
    size_t conversions = 0;
    // Each % must be followed by s, and the pair is then skipped, so "%s%s" counts two; "%%", "%d"
    // or a trailing % fails the assertion.
    for (size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] != L'%') continue;
        ASSERT_TRUE(i + 1 < prompt.size() && prompt[i + 1] == L's')
            << "only %s may appear, at " << i << " in: " << prompt;
        ++conversions;
        ++i;
    }
    EXPECT_EQ(conversions, 3u) << prompt;
    // The other texts are shown as they are (the edition as an argument, not
    // as a format), so a "%s" in them would reach the user literally.
    for (UINT id : {IDS_UPDATE_CAPTION, IDS_CANCEL_DOWNLOAD_CAPTION, IDS_UPDATE_RELEASE_TAG, IDS_CANCEL_DOWNLOAD_PROMPT})
        EXPECT_EQ(LoadText(m_module, id).find(L"%s"), std::wstring::npos) << "string " << id;
}

TEST_P(LanguageDll, DownloadDialogHoldsTheControlsTheProgramDrives) {
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(dialog)) << "the download dialog's template";
    EXPECT_FALSE(dialog.caption.empty());
    // Each required style must be set in full; other style bits are allowed.
    for (DWORD style : {DWORD(WS_POPUP), DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(DS_MODALFRAME)})
        EXPECT_EQ(dialog.style & style, style) << std::hex << style;
    std::map<DWORD, TemplateControl> byId;
    for (const TemplateControl& control : dialog.controls) {
        // emplace keeps the first of two equal ids, so a duplicate is reported rather than hidden.
        EXPECT_TRUE(byId.emplace(control.id, control).second) << "control " << control.id << " twice";
        EXPECT_NE(control.id, DWORD(IDOK)) << "an OK button would end the dialog while the download goes on";
    }
    struct Case {
        DWORD id;
        const wchar_t* className;
    };
    // The progress control has no predefined class ordinal, so the template names its class and
    // that name is compared with PROGRESS_CLASSW.
    const Case required[] = {{IDC_DOWNLOAD_PROGRESS, PROGRESS_CLASSW},
                             {IDC_DOWNLOAD_PERCENT, L"Static"},
                             {IDC_DOWNLOAD_FILENAME, L"Static"},
                             {IDCANCEL, L"Button"}};
    for (const Case& c : required) {
        const auto control = byId.find(c.id);
        ASSERT_NE(control, byId.end()) << "control " << c.id;
        EXPECT_TRUE(SameClass(control->second.className, c.className)) << c.id << ": " << control->second.className;
    }
    // IDCANCEL is present here, asserted above, so operator[] adds nothing to the map.
    EXPECT_FALSE(byId[IDCANCEL].text.empty()) << "the Cancel button needs a text";
    // Any one of the three styles keeps the file name on a single line.
    EXPECT_TRUE(byId[IDC_DOWNLOAD_FILENAME].style & (SS_PATHELLIPSIS | SS_ENDELLIPSIS | SS_LEFTNOWORDWRAP))
        << "a long file name must not wrap into the controls below";
}

TEST_P(LanguageDll, DownloadDialogAsksForAFontEveryWindowsHas) {
    // Present on every Windows from 7 to 11, whatever its language. A face
    // outside the list is replaced on a system without it by whatever the
    // font mapper finds, which for East Asian text may lack its glyphs.
    const std::set<std::wstring> everywhere = {L"MS Shell Dlg 2", L"MS Shell Dlg", L"Segoe UI", L"Tahoma",
                                               L"MS UI Gothic", L"Microsoft YaHei", L"Microsoft JhengHei",
                                               L"Malgun Gothic"};
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(dialog)) << "the download dialog's template";
    // The face must be one of the listed names exactly, including case, since the set compares
    // strings as they are.
    EXPECT_EQ(everywhere.count(dialog.fontFace), 1u) << dialog.fontFace;
}

// Called once for each language a resource carries; adds it to the set passed through languages
// and returns TRUE to go on.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::set<LANGID>*>(languages)->insert(language);
    return TRUE;
}

TEST_P(LanguageDll, EveryResourceCarriesTheLanguageOfTheFile) {
    struct Resource {
        LPCWSTR type;
        LPCWSTR name;
    };
    // String tables are stored in blocks of 16, the block named id / 16 + 1; e.g. a string id 35
    // lives in block 3. Two ids in one block only put the same languages into the set twice.
    const Resource resources[] = {{MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_UPDATE_CAPTION / 16 + 1)},
                                  {MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(IDS_UPDATE_PROMPT / 16 + 1)},
                                  {MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(IDD_DOWNLOAD)}};
    std::set<LANGID> languages;
    for (const Resource& resource : resources) {
        EnumResourceLanguagesW(m_module, resource.type, resource.name, CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
    }
    // The set merges repeats, so one entry means all three resources carry the same language; a
    // resource in two languages makes two.
    ASSERT_EQ(languages.size(), 1u) << "one LANGUAGE for the whole file";
    const auto known = KnownLanguages().find(GetParam());
    if (known != KnownLanguages().end()) {
        EXPECT_EQ(*languages.begin(), known->second.language);
    }
}

TEST_P(LanguageDll, ModuleIsResourcesOnly) {
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(m_path, bytes));
    const ModuleLayout layout = ReadModuleLayout(bytes);
    ASSERT_TRUE(layout.valid) << "a 32-bit PE file";
    EXPECT_TRUE(layout.isDll);
    // An entry point of 0 means no initialisation code runs when the DLL is loaded normally.
    EXPECT_EQ(layout.entryPoint, 0u);
    // The message after << is built only when the check fails, so front() is reached only with at
    // least one import.
    EXPECT_TRUE(layout.importedDlls.empty()) << "imports " << layout.importedDlls.front();
    EXPECT_EQ(layout.delayImportSize, 0u);
    EXPECT_EQ(layout.tlsSize, 0u);
    EXPECT_TRUE(layout.executableSections.empty()) << "code section " << layout.executableSections.front();
}

// A dialog procedure that handles nothing, so the dialog shows exactly the layout the system
// builds from the template.
INT_PTR CALLBACK IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Set in the environment of a run of this program at another DPI: the DPI
// that the layout test then checks it really has.
const wchar_t kLayoutDpiVariable[] = L"RUZ_LAYOUT_DPI";

// The dialog as Windows lays it out in this language's font: every text fits
// its control, the controls stay inside the window and apart from each other.
TEST_P(LanguageDll, DownloadDialogLeavesRoomForItsTexts) {
    wchar_t dpi[16] = {};
    // The variable is set only in the child process that the 150 and 200 % test starts; there, the
    // measured LOGPIXELSY must equal it, so a child that did not get the new DPI fails instead of
    // checking the layout at 96. Without the variable the check runs at the current DPI.
    if (GetEnvironmentVariableW(kLayoutDpiVariable, dpi, 16)) {
        HDC screen = GetDC(nullptr);
        const int actual = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(actual, _wtoi(dpi)) << "the run at a higher DPI must really have it";
    }
    // The progress class must be registered before a template that contains a progress control can
    // be created.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    const BYTE* data = nullptr;
    DialogTemplate dialog;
    ASSERT_TRUE(ReadDialog(dialog, &data));
    // Built from the DLL's raw template bytes; the instance is the executable, as the DLL is
    // mapped only as data.
    HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(data),
                                             nullptr, IgnoreMessages, 0);
    ASSERT_NE(window, nullptr);
    // The percent control is given "100%", the longest value it shows, so that width is what gets
    // measured.
    SetDlgItemTextW(window, IDC_DOWNLOAD_PERCENT, L"100%");

    RECT client;
    GetClientRect(window, &client);
    std::vector<std::pair<int, RECT>> placed;
    HDC dc = GetDC(window);
    // Walks the direct children; each control's screen rectangle is mapped into the dialog's
    // client coordinates.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        RECT box;
        GetWindowRect(child, &box);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        RECT inside;
        IntersectRect(&inside, &box, &client);
        // A control lies inside when its intersection with the client area equals the control
        // itself.
        EXPECT_TRUE(EqualRect(&inside, &box)) << "control " << id << " reaches outside the window";
        for (const auto& other : placed) {
            RECT overlap;
            // IntersectRect treats right and bottom as exclusive, so controls that only share an
            // edge do not count as overlapping.
            EXPECT_FALSE(IntersectRect(&overlap, &box, &other.second)) << "controls " << id << " and " << other.first;
        }
        placed.push_back({id, box});

        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        // Path-ellipsis statics shorten their text to fit and are not measured; neither are
        // controls of other classes or ones with no text.
        const bool isStatic = SameClass(className, L"Static") && !(style & SS_PATHELLIPSIS);
        const bool isButton = SameClass(className, L"Button");
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if ((!isStatic && !isButton) || !text[0]) continue;
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, 0, 0};
        // DT_CALCRECT draws nothing and grows the zero rectangle to the single-line size of the
        // text in the control's own font.
        DrawTextW(dc, text, -1, &needed, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        RECT room;
        GetClientRect(child, &room);
        // A button draws its frame and focus rectangle inside its client area.
        const int margin = isButton ? 2 * (GetSystemMetrics(SM_CXEDGE) + 2) : 0;
        EXPECT_LE(needed.right + margin, room.right) << "control " << id << " is too narrow for its text";
        EXPECT_LE(needed.bottom, room.bottom) << "control " << id << " is too low for its text";
    }

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ old = SelectObject(dc, captionFont);
    RECT caption{0, 0, 0, 0};
    DrawTextW(dc, dialog.caption.c_str(), -1, &caption, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(captionFont);
    ReleaseDC(window, dc);
    RECT frame;
    GetWindowRect(window, &frame);
    // The caption text plus three widths of SM_CXSIZE must fit in the window's outer width.
    EXPECT_LE(caption.right + 3 * GetSystemMetrics(SM_CXSIZE), frame.right - frame.left) << "caption is cut";
    DestroyWindow(window);
}

// Wine takes the screen's DPI from this value when a process starts.
class ScopedLogPixels {
public:
    // Opens or creates the key, keeps any previous LogPixels so the destructor can put it back,
    // then writes dpi; set() tells whether that write succeeded. If the key cannot be opened,
    // m_key stays null and there is nothing to undo.
    explicit ScopedLogPixels(DWORD dpi) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, &m_key, nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof m_previous;
        // size limits the read to the 4 bytes of m_previous; a value that is larger or missing
        // leaves m_hadPrevious false.
        m_hadPrevious = RegQueryValueExW(m_key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&m_previous),
                                         &size) == ERROR_SUCCESS;
        m_set = RegSetValueExW(m_key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) ==
                ERROR_SUCCESS;
    }
    ~ScopedLogPixels() {
        if (!m_key) return;
        // Restores the earlier value, or deletes the value when none existed before.
        if (m_hadPrevious)
            RegSetValueExW(m_key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_previous), sizeof m_previous);
        else
            RegDeleteValueW(m_key, kValue);
        RegCloseKey(m_key);
    }
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;
    bool set() const { return m_set; }

private:
    static constexpr const wchar_t* kValue = L"LogPixels";
    HKEY m_key = nullptr;
    DWORD m_previous = 0;
    bool m_hadPrevious = false;
    bool m_set = false;
};

// At 150 % and 200 % the dialog font grows and the dialog units with it, so
// the layout must keep every text inside its control as at 100 %. The check
// of each shipped DLL runs again in a process of this program that Wine
// starts at that DPI; the setting is put back at once afterwards.
TEST(ShippedLanguages, DownloadDialogLeavesRoomForItsTextsAt150And200Percent) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // 144 and 192 are 150 % and 200 % of the 96 DPI base.
    for (DWORD dpi : {144u, 192u}) {
        SCOPED_TRACE(dpi);
        // The child runs only the layout test, once for each shipped DLL, through the gtest filter
        // on the Shipped instantiation.
        std::wstring commandLine = std::wstring(L"\"") + self +
                                   L"\" --gtest_filter=Shipped/LanguageDll.DownloadDialogLeavesRoomForItsTexts/*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The child is created with handle inheritance on and gets this process's standard
        // handles, so its output shows in this run's output.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION child{};
        // Starts at 1 so a child whose exit code could not be read counts as failed.
        DWORD exitCode = 1;
        {
            // The scope keeps the LogPixels value only until the child has finished; the
            // destructor restores it before the next DPI.
            ScopedLogPixels logPixels(dpi);
            ASSERT_TRUE(logPixels.set());
            ASSERT_TRUE(SetEnvironmentVariableW(kLayoutDpiVariable, std::to_wstring(dpi).c_str()));
            const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                                &startup, &child);
            // Cleared right after the start; the child already holds its own copy of the
            // environment.
            SetEnvironmentVariableW(kLayoutDpiVariable, nullptr);
            ASSERT_TRUE(started);
            CloseHandle(child.hThread);
            // Waits at most 90 s; a child still running then is terminated with exit code 1, which
            // fails the check below.
            if (WaitForSingleObject(child.hProcess, 90000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
            GetExitCodeProcess(child.hProcess, &exitCode);
            CloseHandle(child.hProcess);
        }
        EXPECT_EQ(exitCode, 0u) << "the layout check failed at " << dpi << " DPI";
    }
}

// Builds the test name from the file name without its extension, turning anything but an ASCII
// letter, digit or underscore into "_"; e.g. "A-B.dll" becomes "A_B", and a name without a dot is
// used whole.
std::string TestName(const ::testing::TestParamInfo<std::wstring>& info) {
    std::string name;
    for (wchar_t c : info.param.substr(0, info.param.rfind(L'.')))
        name += (c < 128 && (iswalnum(c) || c == L'_')) ? static_cast<char>(c) : '_';
    return name;
}

// With no DLL found the list is empty and no LanguageDll test is created.
INSTANTIATE_TEST_SUITE_P(Shipped, LanguageDll, ::testing::ValuesIn(ShippedDllNames()), TestName);

}  // namespace
