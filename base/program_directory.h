#pragma once
// The one way this program finds its own folder, for every caller: the
// settings file, the Language folder and the installed main program beside
// it. The module's path is read whole, however long, because a path cut off
// at a buffer's end names another folder; a caller whose Windows call has a
// length limit of its own (LoadLibraryExW and MAX_PATH) checks that limit on
// the path it builds.

#include <windows.h>

#include "base/shared_string.h"

// Full path of the file of `module` (null: the running executable). Empty
// when it cannot be read.
CWideString GetModulePath(HMODULE module);

// The folder of `module`'s file, without a trailing separator except at a
// drive root ("C:\"). Empty when the path cannot be read or holds no
// separator.
CWideString GetModuleDirectory(HMODULE module);

// The folder of the running executable (GetModuleDirectory of null).
CWideString GetProgramDirectory();

// The folder rule applied to any path: the text before the last "\" or "/",
// a drive root keeping its backslash; empty without a separator or with one
// only in the first position.
CWideString DirectoryOfPath(const wchar_t* path);

// `name` inside `folder`, joined by one backslash, or by none when the
// folder already ends in one (a drive root). Empty when the folder is: no
// folder must never turn into the root of the current drive.
CWideString PathInFolder(const CWideString& folder, const wchar_t* name);
