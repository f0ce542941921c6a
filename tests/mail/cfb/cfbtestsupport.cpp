/*
 * Helpers for the compound-file tests: a seeded byte pattern, whole-file reading and writing, a
 * recursive tree comparison that reports the first difference as a gtest assertion, corpus file
 * lookup, and running shell commands. sameTree checks the root's class id and state bits and then
 * hands off to compare, which walks streams and sub-storages by name and recurses. The corpus
 * helpers build paths from the test corpus directory; corpusFiles lists the .msg files sorted by
 * path and splits them on a "malformed-" file-name prefix.
 */
#include "cfbtestsupport.h"

#include "support/testpaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace plicato::cfb::test {

std::vector<std::uint8_t> pattern(std::size_t n, unsigned salt)
{
    // A xorshift step per byte seeded from salt; salt + 1 keeps salt 0 from seeding the state with
    // 0, which would give only zeros.
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = 0x9E3779B9u * (salt + 1);
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low 8 bits of the state are kept for each byte.
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // A path that cannot be opened yields an empty vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc makes the file exactly the given bytes even when it existed and was longer.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string narrow(const std::u16string& s)
{
    // Turns a UTF-16 name into text for messages: ASCII is kept and anything else becomes '?'.
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Children are matched by name: readers return them in directory order, which need not
// be the order they were added in.
::testing::AssertionResult compare(const Storage& a, const Storage& b, const std::string& path)
{
    // Counts are compared first, so a missing or extra child is reported before any content.
    if (a.streams.size() != b.streams.size() || a.storages.size() != b.storages.size())
        return ::testing::AssertionFailure()
               << path << ": " << a.streams.size() << " streams and " << a.storages.size()
               << " storages expected, found " << b.streams.size() << " and " << b.storages.size();
    for (const Stream& x : a.streams) {
        const Stream* y = b.findStream(x.name);
        // The exact name comparison makes a found stream count only when its name equals the
        // expected one.
        if (!y || y->name != x.name)
            return ::testing::AssertionFailure() << path << "/" << narrow(x.name) << ": stream missing";
        // Sizes appear in the message only to help; any byte difference fails.
        if (x.data != y->data)
            return ::testing::AssertionFailure()
                   << path << "/" << narrow(x.name) << ": data differs (" << x.data.size() << " vs "
                   << y->data.size() << " bytes)";
    }
    for (const Storage& x : a.storages) {
        const std::string sub = path + "/" + narrow(x.name);
        const Storage* y = b.findStorage(x.name);
        // Storage names are checked the same way as stream names.
        if (!y || y->name != x.name) return ::testing::AssertionFailure() << sub << ": storage missing";
        if (x.clsid != y->clsid || x.stateBits != y->stateBits || x.creationTime != y->creationTime ||
            x.modifiedTime != y->modifiedTime)
            return ::testing::AssertionFailure() << sub << ": clsid, state bits or times differ";
        // Recurses with the longer path so a failure deep in the tree names where it is.
        auto r = compare(x, *y, sub);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult sameTree(const Storage& expected, const Storage& actual)
{
    // The root's times are not compared, unlike those of every sub-storage.
    if (expected.clsid != actual.clsid || expected.stateBits != actual.stateBits)
        return ::testing::AssertionFailure() << "root: clsid or state bits differ";
    return compare(expected, actual, "");
}

std::string corpusMsg(const std::string& name)
{
    // Joins the corpus directory, "/msg/" and the name without checking that the file exists.
    return plicato::test::corpusDir().toStdString() + "/msg/" + name;
}

std::vector<std::string> corpusFiles(bool malformed)
{
    std::vector<std::string> files;
    const std::filesystem::path dir = plicato::test::corpusDir().toStdString() + "/msg";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".msg") continue;
        // rfind from position 0 only matches at the start, so this tests for the "malformed-"
        // prefix.
        const bool isMalformed = entry.path().filename().string().rfind("malformed-", 0) == 0;
        if (isMalformed == malformed) files.push_back(entry.path().string());
    }
    // Sorted so tests see the files in a fixed order whatever the directory listing returns.
    std::sort(files.begin(), files.end());
    return files;
}

int runCommand(const std::string& command, std::string* output)
{
    // Standard error is redirected into the pipe so the output holds both streams.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    // Returns -1 when the shell cannot be started.
    if (!pipe) return -1;
    char buf[4096];
    std::size_t n;
    // Reads until end of stream even when output is null, so the command is never blocked on a
    // full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        if (output) output->append(buf, n);
    const int status = ::pclose(pipe);
    // A command killed by a signal or not ending normally also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& s)
{
    // Wraps the text in single quotes; for example it's becomes 'it'\''s', closing the quote,
    // adding an escaped quote and reopening.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace plicato::cfb::test
