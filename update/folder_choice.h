#pragma once
#include <vector>

#include "base/shared_string.h"

// Shows the shell's folder browser. Empties `folders`; on a confirmed choice
// of a folder with a file-system path, appends that path and returns true.
bool SelectFolder(std::vector<CWideString>& folders);

// The folder handed to the download: leading backslashes go, except for a
// network share ("\\server\share"), which keeps its full path so the file
// lands where the user pointed and not in a relative folder.
CWideString TargetFolder(const CWideString& chosen);
