/* Identifiers that every language resource DLL carries. The program asks
   for its texts and its download dialog by these numbers only, so a DLL
   serves as long as it keeps them; the numbers never change. */
#ifndef RUZ_LANGUAGE_IDS_H
#define RUZ_LANGUAGE_IDS_H

#define IDS_UPDATE_CAPTION          109 /* caption of the "download the newer release?" question */
#define IDS_CANCEL_DOWNLOAD_CAPTION 117 /* caption of the "stop the download?" question */
#define IDS_LANGUAGE_NAME           122 /* the language's own name for itself */
#define IDS_UPDATE_PROMPT           189 /* that question: three %s, product name, version, edition */
#define IDS_UPDATE_RELEASE_TAG      190 /* edition text of a regular release */
#define IDS_CANCEL_DOWNLOAD_PROMPT  191 /* text of the "stop the download?" question */

#define IDD_DOWNLOAD                220
#define IDC_DOWNLOAD_PROGRESS       1128
#define IDC_DOWNLOAD_PERCENT        1129
#define IDC_DOWNLOAD_FILENAME       1130

#endif
