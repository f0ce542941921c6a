// Files this writer produced, read by independent readers: msgdump and msgcheck for the
// corpus messages, olefile for generated trees of boundary sizes.

#include "cfbtestsupport.h"
#include "mail/cfb/cfb.h"
#include "support/testpaths.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <filesystem>

namespace plicato::cfb::test {
namespace {

// Builds the path of a helper program in the test tools directory.
std::string tool(const char* name) { return plicato::test::toolsDir().toStdString() + "/" + name; }

QJsonObject msgdump(const std::string& path)
{
    std::string out;
    // A nonzero exit status is recorded but parsing still goes on, so a failed run reports both
    // the status and its output.
    const int status = runCommand(shellQuote(tool("msgdump")) + " --strict " + shellQuote(path), &out);
    EXPECT_EQ(status, 0) << out;
    // Output that is not JSON yields a null document whose object() is empty; the ASSERT_FALSE
    // below relies on this for the original file.
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

class CfbMsgdumpAgrees : public ::testing::TestWithParam<std::string> {};

TEST_P(CfbMsgdumpAgrees, OnTheOriginalAndTheCopyInBothVersions)
{
    QTemporaryDir tmp;
    const std::filesystem::path original = GetParam();
    const std::string copy = tmp.path().toStdString() + "/" + original.filename().string();  // msgdump prints the name
    const Storage tree = readFile(original);
    QJsonObject expected = msgdump(original);
    ASSERT_FALSE(expected.isEmpty());
    for (int version : {3, 4}) {
        SCOPED_TRACE("version " + std::to_string(version));
        writeFile(tree, copy, WriteOptions{version});
        QJsonObject actual = msgdump(copy);
        EXPECT_EQ(actual.value("cfb").toObject().value("major_version").toInt(), version);
        QJsonObject e = expected;
        // The "cfb" section describes the container, including major_version, which differs by
        // design, so it is dropped from both sides. Comparing the serialized text shows the whole
        // difference in the failure message.
        e.remove("cfb");
        actual.remove("cfb");
        EXPECT_EQ(QJsonDocument(actual).toJson().toStdString(), QJsonDocument(e).toJson().toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CfbMsgdumpAgrees, ::testing::ValuesIn(corpusFiles(false)),
                         [](const auto& info) {
                             // gtest parameter names may hold only letters, digits and '_', so
                             // "embedded-msg-nested.msg" becomes "embedded_msg_nested".
                             std::string name = std::filesystem::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(CfbMsgcheck, AcceptsRewrittenMessages)
{
    QTemporaryDir tmp;
    std::string args;
    // All three rewritten messages go to one msgcheck run; it must exit with 0 and print no
    // "FAIL".
    for (const char* name : {"embedded-msg-nested.msg", "large-tif-attachments-2mb.msg", "recipients-200-to.msg"}) {
        const std::string copy = tmp.path().toStdString() + "/" + name;
        writeFile(readFile(corpusMsg(name)), copy);
        args += " " + shellQuote(copy);
    }
    std::string out;
    EXPECT_EQ(runCommand(shellQuote(tool("msgcheck")) + args, &out), 0) << out;
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("FAIL")));
}

std::string sha256Hex(const std::vector<std::uint8_t>& data)
{
    // Hex SHA-256 of the stream bytes, in the form the checker script prints, so whole lines can
    // be compared.
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

TEST(CfbOlefile, ReadsGeneratedFilesOfBoundarySizesStrictly)
{
    QTemporaryDir tmp;
    std::string args;
    std::string expected;
    for (int version : {3, 4}) {
        // Sizes lie just below, at and just above the format's 64-byte mini sector, its 512-byte
        // version-3 sector and its 4096-byte mini-stream cutoff.
        for (std::size_t size : {0, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097}) {
            Storage root;
            Storage sub;
            sub.name = u"sub";
            sub.streams.push_back({u"inner", pattern(size, 2)});
            root.storages.push_back(sub);
            root.streams.push_back({u"data", pattern(size, 1)});
            const std::string path = tmp.path().toStdString() + "/v" + std::to_string(version) + "-" +
                                     std::to_string(size) + ".cfb";
            writeFile(root, path, WriteOptions{version});
            args += " " + shellQuote(path);
            // olefile lists paths sorted; "data" < "sub/inner"
            expected += path + "\tdata\t" + std::to_string(size) + "\t" + sha256Hex(pattern(size, 1)) + "\n";
            // Lines follow the order of the arguments, so version-3 files come first and each size
            // comes in ascending order.
            expected += path + "\tsub/inner\t" + std::to_string(size) + "\t" + sha256Hex(pattern(size, 2)) + "\n";
        }
    }
    std::string out;
    const int status = runCommand("python3 " + shellQuote(PLICATO_CFB_TEST_DIR "/olefile_check.py") + args, &out);
    EXPECT_EQ(status, 0) << out;
    // The whole output must match exactly, so an extra, missing or reordered stream line fails.
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace plicato::cfb::test
