// writeFile replaces its target only with a complete file: on every failure the old file
// stays as it was, no temporary file is left behind, and the error names the path.

#include "cfbtestsupport.h"
#include "mail/cfb/cfb.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plicato::cfb::test {
namespace {

using ::testing::HasSubstr;

// Builds a root storage with two streams. Only the first stream's size is chosen by the test, so a
// large one can push the written file past a size limit while the small stream stays fixed.
Storage sampleTree(std::size_t bigSize)
{
    Storage root;
    root.streams.push_back({u"big", pattern(bigSize, 1)});
    root.streams.push_back({u"small", pattern(123, 2)});
    return root;
}

// Lists the bare file names in a folder, sorted, so a test can compare the whole folder and see
// any leftover temporary file.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CfbWriteFileTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder that is removed with the fixture, so every listing starts from
    // an empty folder.
    QTemporaryDir tmp;
    std::string dir() const { return tmp.path().toStdString(); }
};

TEST_F(CfbWriteFileTest, WritesAFileThatReadsBackAndReplacesAnOldOne)
{
    const std::string path = dir() + "/joined.msg";
    // An existing file at the target checks that writeFile replaces it rather than refusing.
    writeBytes(path, {'o', 'l', 'd'});
    const Storage tree = sampleTree(100000);
    writeFile(tree, path);
    EXPECT_TRUE(sameTree(tree, readFile(path)));
    // Comparing raw bytes with writeBuffer shows that the file holds exactly what the in-memory
    // writer produces for the same tree.
    EXPECT_EQ(readBytes(path), writeBuffer(tree));
    EXPECT_THAT(filesIn(dir()), ::testing::ElementsAre("joined.msg"));
}

TEST_F(CfbWriteFileTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string path = dir() + "/joined.msg";
    writeBytes(path, {'o', 'l', 'd'});

    // Let the process write at most 64 KB per file: write() then fails with EFBIG, as it
    // fails with ENOSPC on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // The current limit is kept so it can be put back after the write, whether the write throws or
    // not.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // With 64 KB allowed and a 5u << 20 = 5 * 1048576 = 5242880 byte stream to write, the write
    // fails partway through the temporary file.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    try {
        writeFile(sampleTree(5u << 20), path);
    } catch (const CfbError& e) {
        error = e.what();
    }
    // The limit and the signal are restored before the checks, so reading the file back and later
    // tests in the process are not limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_THAT(error, HasSubstr(path + ": write failed: "));
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_THAT(filesIn(dir()), ::testing::ElementsAre("joined.msg"));
}

TEST_F(CfbWriteFileTest, AMissingFolderIsNamedInTheError)
{
    const std::string path = dir() + "/no such folder/joined.msg";
    EXPECT_THAT([&] { writeFile(sampleTree(10), path); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr(path + ": cannot create a temporary file")));
    // The folder named in the path never exists, so nothing may appear in the test folder either.
    EXPECT_TRUE(filesIn(dir()).empty());
}

TEST_F(CfbWriteFileTest, ATargetThatIsAFolderIsNotReplacedAndTheTemporaryFileIsRemoved)
{
    const std::string path = dir() + "/folder.msg";
    // A folder at the target lets the temporary file be written but makes the final replace fail.
    std::filesystem::create_directory(path);
    EXPECT_THAT([&] { writeFile(sampleTree(10), path); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr(path + ": cannot replace the file")));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // Only the folder remains, which shows the temporary file written beside it was removed after
    // the replace failed.
    EXPECT_THAT(filesIn(dir()), ::testing::ElementsAre("folder.msg"));
}

TEST_F(CfbWriteFileTest, AnInvalidTreeIsRefusedBeforeAnyFileIsCreated)
{
    const std::string path = dir() + "/joined.msg";
    Storage root;
    // The expected error names this stream, so writeFile refuses the tree before creating any
    // file, and the folder stays empty.
    root.streams.push_back({u"a:b", {}});
    EXPECT_THAT([&] { writeFile(root, path); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr(path + ": cannot write stream \"a:b\"")));
    EXPECT_TRUE(filesIn(dir()).empty());
}

TEST_F(CfbWriteFileTest, ReadFileNamesAMissingFile)
{
    const std::string path = dir() + "/missing.msg";
    EXPECT_THAT([&] { readFile(path); },
                ::testing::ThrowsMessage<CfbError>(HasSubstr(path + ": cannot open: No such file")));
    // A folder given as the file is reported with its own message, apart from the missing-file
    // case above.
    EXPECT_THAT([&] { readFile(dir()); }, ::testing::ThrowsMessage<CfbError>(HasSubstr("not a regular file")));
}

}  // namespace
}  // namespace plicato::cfb::test
