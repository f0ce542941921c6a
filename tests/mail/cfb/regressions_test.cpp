// Inputs the fuzzer once found troublesome, kept as cases: each must read or give a
// CfbError, never crash. Reading them again in the sanitizer build (PLICATO_SANITIZE)
// also checks for memory faults.

#include "cfbtestsupport.h"
#include "mail/cfb/cfb.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace plicato::cfb::test {
namespace {

TEST(CfbFuzzRegressions, EveryCaseReadsOrGivesACfbError)
{
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PLICATO_CFB_TEST_DIR "/regressions")) {
        if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
        ++cases;
        const std::string path = entry.path().string();
        const std::vector<std::uint8_t> bytes = readBytes(path);
        try {
            const Storage tree = readBuffer(bytes, path);
            // What reads must also write and read back the same.
            EXPECT_TRUE(sameTree(tree, readBuffer(writeBuffer(tree), "copy"))) << path;
        } catch (const CfbError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith(path + ": "));
        }
        EXPECT_NO_FATAL_FAILURE(
            try { readFile(path); } catch (const CfbError&) {});
    }
    RecordProperty("cases", cases);
    EXPECT_GT(cases, 0) << "no case in " PLICATO_CFB_TEST_DIR "/regressions";
}

}  // namespace
}  // namespace plicato::cfb::test
