#pragma once
// The decision with the manifest's record: installed version, comparison,
// question to the user and, on Yes, the hand-over to the download dialog.

#include "update/file_version.h"
#include "update/manifest_reader.h"

// True when the announced release ranks above `installed` by their
// comparable numbers, compared as signed 32-bit numbers. An announced number
// that does not fit in 32 bits ranks above nothing: compared in 32 bits it
// would wrap, and another version than the one announced would be ranked.
bool IsNewerThanInstalled(const UpdateInfo& info, const FileVersion& installed);

// Offers the announced release when it is newer than the installed
// Quorvel.exe. Shows nothing when it is not, or when the installed version
// cannot be read; reports nothing.
void OfferUpdate(const UpdateInfo& info);
