#pragma once
#include "base/shared_string.h"

// The folder of the running executable, without a trailing separator except
// at a drive root ("C:\"). Empty when the path holds no separator.
CWideString GetProgramDirectory();

// The same rule applied to any module path; GetProgramDirectory uses it.
CWideString DirectoryOfPath(const wchar_t* path);
