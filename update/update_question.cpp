/*
 * Builds the update question from the language DLL's strings and asks it in a Yes/No box; the
 * prompt is used as a format only after IsTextOnlyFormat accepts it, so the three text arguments
 * always match what the format asks for.
 */
#include "update/update_question.h"

#include <windows.h>

#include "resources/languages/language_ids.h"
#include "ui/resource_module.h"

bool IsTextOnlyFormat(const wchar_t* format) {
    int texts = 0;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') continue;
        // A lone "%" at the end meets the terminator here and is refused by the next test, so the
        // loop never steps past it.
        ++p;
        if (*p == L'%') continue;
        // For example, "%s %s %s %s" fails at the fourth "%s", and "%d" fails at once.
        if (*p != L's' || ++texts > 3) return false;
    }
    return true;
}

CWideString BuildUpdateQuestion(const CWideString& productName, int major, int minor, int build) {
    CResourceModule* resources = CResourceModule::Instance();
    const CWideString prompt = resources->LoadString(IDS_UPDATE_PROMPT);
    const CWideString edition = resources->LoadString(IDS_UPDATE_RELEASE_TAG);
    CWideString versionText;
    versionText.Format(L"%d.%d.%d", major, minor, build);
    if (!IsTextOnlyFormat(prompt)) return prompt;
    CWideString question;
    question.Format(prompt, productName.c_str(), versionText.c_str(), edition.c_str());
    return question;
}

bool AskToDownload(const CWideString& productName, int major, int minor, int build) {
    const CWideString question = BuildUpdateQuestion(productName, major, minor, build);
    const CWideString caption = CResourceModule::Instance()->LoadString(IDS_UPDATE_CAPTION);
    return MessageBoxW(nullptr, question, caption, MB_YESNO) == IDYES;
}
