#pragma once
// The decision with the manifest's record: installed version, comparison,
// question to the user and, on Yes, the hand-over to the download dialog.

#include "update/manifest_reader.h"

// Offers the announced release when it is newer than the installed
// Quorvel.exe. Shows nothing when it is not, or when the installed version
// cannot be read; reports nothing.
void OfferUpdate(const UpdateInfo& info);
