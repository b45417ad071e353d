#include "update/update_decision.h"

#include <cstdint>
#include <vector>

#include "base/program_directory.h"
#ifdef RUZ_HAS_RELEASE_KEY
#include "base/release_signature.h"
#endif
#include "download/download_dialog.h"
#include "update/file_version.h"
#include "update/folder_choice.h"
#include "update/update_question.h"

bool IsNewerThanInstalled(const UpdateInfo& info, const FileVersion& installed) {
    const int64_t announced = ComparableVersion(info.VersionMajor, info.VersionMinor, info.VersionBuild);
    if (announced < INT32_MIN || announced > INT32_MAX) return false;
    return announced > ComparableVersion(installed.Major, installed.Minor, installed.Build);
}

void OfferUpdate(const UpdateInfo& info) {
    const CWideString installedPath = PathInFolder(GetProgramDirectory(), L"Quorvel.exe");
    FileVersion installed;
    if (!GetFileVersion(installedPath, installed)) return;
    if (!IsNewerThanInstalled(info, installed)) return;

    // Test releases are for testers who fetch them on purpose; the checker
    // offers regular releases only.
    if (info.TestVer != 0) return;

#ifdef RUZ_HAS_RELEASE_KEY
    // Only a release whose signature verifies is kept, so without a
    // well-formed signature the user is not asked about one.
    SignedRelease expected;
    expected.VersionText = info.VersionText;
    if (!DecodeReleaseSignature(info.Signature, expected.Signature)) return;
#endif

    if (!AskToDownload(info.Name, info.VersionMajor, info.VersionMinor, info.VersionBuild)) return;

    std::vector<CWideString> folders;
    if (!SelectFolder(folders) || folders.empty()) return;

    CQVDownloadDlg dialog;
    dialog.SetDownloadInfo(info.FileUrl, TargetFolder(folders[0]));
#ifdef RUZ_HAS_RELEASE_KEY
    dialog.SetSignedRelease(expected);
#endif
    dialog.DoModal();
}
