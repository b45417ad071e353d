#pragma once
// Owners for the handles of Windows' cryptography (CNG, bcrypt.dll), in the
// manner of base/handle.h. The three kinds are all plain pointers to CNG, so
// each has its own owner type: a key must never go to the call that closes
// an algorithm provider.

#include <windows.h>
#include <bcrypt.h>

#include "base/handle.h"

struct BCryptAlgorithmTraits : NullWhenAbsent<BCRYPT_ALG_HANDLE> {
    static void Close(Handle h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct BCryptKeyTraits : NullWhenAbsent<BCRYPT_KEY_HANDLE> { static void Close(Handle h) { BCryptDestroyKey(h); } };
struct BCryptHashTraits : NullWhenAbsent<BCRYPT_HASH_HANDLE> { static void Close(Handle h) { BCryptDestroyHash(h); } };

using CBCryptAlgorithm = CUniqueHandle<BCryptAlgorithmTraits>;
using CBCryptKey = CUniqueHandle<BCryptKeyTraits>;
using CBCryptHash = CUniqueHandle<BCryptHashTraits>;
