#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_under_test.h"

namespace {

std::wstring ShippedExe() { return PackageDir() + L"\\RUZoridi.exe"; }

TEST(Package, ExecutableCarriesItsApplicationManifest) {
    HMODULE exe = LoadLibraryExW(ShippedExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    const std::string manifest(data, SizeofResource(exe, found));
    FreeLibrary(exe);
    for (const char* needed : {"level=\"asInvoker\"", "uiAccess=\"false\"", "Microsoft.Windows.Common-Controls",
                               "version=\"6.0.0.0\"", "processorArchitecture=\"x86\""})
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
}

TEST(Package, ExecutableCarriesAVersionBlock) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(ShippedExe().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(ShippedExe().c_str(), 0, size, &block[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
