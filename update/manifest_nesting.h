#pragma once
// How deep TinyXML would nest the elements of a manifest, found before it
// builds anything. TinyXML parses nested elements recursively and frees them
// the same way, at about 140 bytes of stack a level in this build, and the
// main thread has 2 MB: 15000 nested elements, 45 KB of "<a>", overflow it.

// True when TinyXML, parsing `text` with white-space condensing off and its
// default arguments as ReadUpdateManifest does, never has more than `limit`
// elements open at once. Only elements it would really open count: markup
// inside comments, CDATA, attribute values and other nodes does not. `text`
// must be followed by three more zero bytes, as ReadUpdateManifest gives it.
bool NestsNoDeeperThan(const char* text, int limit);
