#include "app/new_checker.h"

#include "update/check_schedule.h"
#include "update/manifest_download.h"
#include "update/manifest_reader.h"
#include "update/update_decision.h"

bool CQVNewChecker::CheckForUpdate(int64_t lastCheckTime) {
    return RunUpdateCheck(lastCheckTime, CurrentTime(), kCheckAddress, RUZ_NET_TIMEOUT_MS);
}

bool RunUpdateCheck(int64_t lastCheckTime, int64_t now, const wchar_t* checkAddress, uint32_t timeoutMs) {
    if (!IsCheckDue(lastCheckTime, now)) return false;

    // Every failure from here on is silent and still counts as a check:
    // the caller stamps the time, so a broken server is asked again in two
    // days, not at every start.
    CManifestDownload manifest;
    if (!manifest.Fetch(checkAddress, timeoutMs)) return true;
    // The record is released before the manifest bytes and the handles,
    // which the download object frees on its way out.
    try {
        UpdateInfo info;
        if (ReadUpdateManifest(manifest.Text(), info)) OfferUpdate(info);
    } catch (...) {
        // Reading, deciding, asking and downloading end here on any
        // exception; the download object still frees the bytes and closes
        // its handles, as on every other way out.
    }
    return true;
}
