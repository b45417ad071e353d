#pragma once
// Names that come from outside (a server's address, "Config.ini") and are
// joined to a folder the program chose. One rule decides whether such a
// name may be used there.

// True when `name` names a plain file directly inside whatever folder it is
// joined to, and nothing else:
// - not empty, not "." or "..";
// - no character Windows refuses in a name (control characters and
//   < > : " / \ | ? *), so no path, drive or stream of another file;
// - no trailing dot or space, which Windows drops, opening another name;
// - not a device name such as CON, NUL, COM1 or LPT1, with or without an
//   extension, which Windows opens in any folder;
// - not shaped like a short-name alias ("QUORVE~1.EXE": 1 to 6 characters,
//   "~", digits, an extension of up to 3), which on volumes that keep short
//   names can stand for an unrelated file with a long name.
bool IsBareFileName(const wchar_t* name);
