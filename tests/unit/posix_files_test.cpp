// Files of the Linux platform: a file made for writing, new or replaced,
// is a regular file held for this run alone, as Windows' share mode 0 holds
// it; a folder is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "tests/scratch_folder.h"

namespace {

using platform::Handle;
using platform::OpenMode;

struct CreateCase {
    const char* Name;
    bool Exists;  // a file of the name holds text before the run
};

class CreatedFiles : public testing::TestWithParam<CreateCase> {};

TEST_P(CreatedFiles, AreEmptyRegularAndHeldForTheRunAlone) {
    platform::Platform& p = platform::SystemPlatform();
    ScratchFolder folder;
    std::string name = folder / "f.Xml";
    if (GetParam().Exists) folder.Write("f.Xml", "old text");
    Handle file = p.CreateFileA(name.c_str(), OpenMode::Write);
    ASSERT_NE(file, platform::InvalidHandle);
    EXPECT_EQ(p.GetFileType(file), platform::FileType::Disk);
    EXPECT_EQ(std::ifstream(name).peek(), EOF);  // empty
    for (OpenMode again : {OpenMode::Write, OpenMode::Read}) {
        EXPECT_EQ(p.CreateFileA(name.c_str(), again), platform::InvalidHandle);
        EXPECT_EQ(p.GetLastError(), platform::ErrorSharingViolation);
    }
    EXPECT_TRUE(p.CloseHandle(file));
    Handle reopened = p.CreateFileA(name.c_str(), OpenMode::Read);
    EXPECT_NE(reopened, platform::InvalidHandle);
    p.CloseHandle(reopened);
}

INSTANTIATE_TEST_SUITE_P(PosixFiles, CreatedFiles,
                         testing::Values(CreateCase{"New", false}, CreateCase{"Replaced", true}),
                         [](const testing::TestParamInfo<CreateCase>& info) {
                             return info.param.Name;
                         });

TEST(PosixFiles, AFolderCannotBeCreatedForWriting) {
    platform::Platform& p = platform::SystemPlatform();
    ScratchFolder folder;
    EXPECT_EQ(p.CreateFileA(folder.Path().c_str(), OpenMode::Write), platform::InvalidHandle);
    EXPECT_EQ(p.GetLastError(), platform::ErrorAccessDenied);
}

// What a list file truncated to its last whole line meets: the end moves to
// the pointer, and the next write goes there.
TEST(PosixFiles, AFileEndsAtItsPointerWhenCutAndIsRemovedByName) {
    platform::Platform& p = platform::SystemPlatform();
    ScratchFolder folder;
    std::string name = folder / "f.Txt";
    Handle file = p.CreateFileA(name.c_str(), OpenMode::Write);
    ASSERT_NE(file, platform::InvalidHandle);
    uint32_t written = 0;
    const std::string part = "aaaa\r\nbb";
    ASSERT_TRUE(p.WriteFile(file, reinterpret_cast<const uint8_t*>(part.data()), 8, &written));
    EXPECT_TRUE(p.SetFilePointer(file, 6));
    EXPECT_TRUE(p.SetEndOfFile(file));
    ASSERT_TRUE(p.WriteFile(file, reinterpret_cast<const uint8_t*>("cc\r\n"), 4, &written));
    EXPECT_TRUE(p.CloseHandle(file));
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "aaaa\r\ncc\r\n");

    EXPECT_TRUE(p.DeleteFileA(name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_FALSE(p.DeleteFileA(name.c_str()));
    EXPECT_EQ(p.GetLastError(), platform::ErrorFileNotFound);
    EXPECT_FALSE(p.DeleteFileA(folder.Path().c_str()));
    EXPECT_EQ(p.GetLastError(), platform::ErrorAccessDenied);
}

}  // namespace
