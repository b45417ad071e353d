#pragma once
// The question whether to download a newer release, from the language DLL's
// texts IDS_UPDATE_PROMPT, IDS_UPDATE_RELEASE_TAG and IDS_UPDATE_CAPTION.

#include "base/shared_string.h"

// True when `format` takes at most three text arguments and nothing else:
// only "%s" and "%%". The format comes from a DLL on disk; any other
// conversion would read arguments that were never passed.
bool IsTextOnlyFormat(const wchar_t* format);

// The question: the prompt format of the language DLL filled with the product
// name, "major.minor.build" and the edition text, in that order. A prompt
// that is not a text-only format is shown as it stands.
CWideString BuildUpdateQuestion(const CWideString& productName, int major, int minor, int build);

// Shows the question (no owner, Yes/No); true only for Yes.
bool AskToDownload(const CWideString& productName, int major, int minor, int build);
