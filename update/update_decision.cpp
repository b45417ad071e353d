#include "update/update_decision.h"

#include <vector>

#include "base/program_directory.h"
#include "download/download_dialog.h"
#include "update/file_version.h"
#include "update/folder_choice.h"
#include "update/update_question.h"

void OfferUpdate(const UpdateInfo& info) {
    const CWideString installedPath = PathInFolder(GetProgramDirectory(), L"Quorvel.exe");
    FileVersion installed;
    if (!GetFileVersion(installedPath, installed)) return;

    const int32_t installedNumber = ComparableVersion(installed.Major, installed.Minor, installed.Build);
    const int32_t announcedNumber = ComparableVersion(info.VersionMajor, info.VersionMinor, info.VersionBuild);
    if (installedNumber >= announcedNumber) return;

    // Test releases are for testers who fetch them on purpose; the checker
    // offers regular releases only.
    if (info.TestVer != 0) return;

    if (!AskToDownload(info.Name, info.VersionMajor, info.VersionMinor, info.VersionBuild)) return;

    std::vector<CWideString> folders;
    if (!SelectFolder(folders) || folders.empty()) return;

    CQVDownloadDlg dialog;
    dialog.SetDownloadInfo(info.FileUrl, TargetFolder(folders[0]));
    dialog.DoModal();
}
