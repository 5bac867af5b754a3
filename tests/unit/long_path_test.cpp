// The long form of a full path, which the Windows build gives the
// wide-character file calls for a name past MAX_PATH.
#include <gtest/gtest.h>

#include <string>

#include "platform/long_path.h"

namespace {

struct Case {
    const char* Name;
    const wchar_t* FullPath;
    const wchar_t* LongForm;
};

const Case Cases[] = {
    {"DrivePath", L"C:\\Data\\batch0001.Xml", L"\\\\?\\C:\\Data\\batch0001.Xml"},
    {"SharePath", L"\\\\server\\share\\Data\\batch.Txt",
     L"\\\\?\\UNC\\server\\share\\Data\\batch.Txt"},
    {"LongFormAlready", L"\\\\?\\C:\\Data\\batch.Xml", L"\\\\?\\C:\\Data\\batch.Xml"},
    {"ShareInLongFormAlready", L"\\\\?\\UNC\\server\\share\\b.Xml",
     L"\\\\?\\UNC\\server\\share\\b.Xml"},
    // A device path names the same namespace as the long form: it must not
    // be taken for a share named ".".
    {"DevicePath", L"\\\\.\\Z:\\Data\\batch0001.Xml", L"\\\\?\\Z:\\Data\\batch0001.Xml"},
    {"DeviceOtherThanADrive", L"\\\\.\\pipe\\forms", L"\\\\?\\pipe\\forms"},
};

class LongPath : public testing::TestWithParam<Case> {};

TEST_P(LongPath, TakesTheFormOfItsKind) {
    wchar_t out[64];
    ASSERT_TRUE(platform::LongPathForm(GetParam().FullPath, out, std::size(out)));
    EXPECT_EQ(std::wstring(out), GetParam().LongForm);
}

// The Windows build turns a path in place: the buffer it came in takes the
// long form.
TEST_P(LongPath, CanBeTurnedInPlace) {
    wchar_t buffer[64];
    std::wcscpy(buffer, GetParam().FullPath);
    ASSERT_TRUE(platform::LongPathForm(buffer, buffer, std::size(buffer)));
    EXPECT_EQ(std::wstring(buffer), GetParam().LongForm);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongPath, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.Name; });

// The long form and its terminating zero must fit: one character short, it
// is refused.
TEST(LongPathLimit, AFormThatDoesNotFitIsRefused) {
    const std::wstring share = L"\\\\server\\share\\b.Xml";
    const size_t needed = share.size() - 2 + std::wcslen(L"\\\\?\\UNC\\") + 1;
    std::wstring out(needed, L'x');
    EXPECT_FALSE(platform::LongPathForm(share.c_str(), out.data(), needed - 1));
    EXPECT_TRUE(platform::LongPathForm(share.c_str(), out.data(), needed));
    EXPECT_EQ(out.c_str(), std::wstring(L"\\\\?\\UNC\\server\\share\\b.Xml"));
}

}  // namespace
