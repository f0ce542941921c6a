// Compound-file speed against a plain file copy of the same size, measured in the same
// run: builds a tree of about 50 MB shaped like a folder of joined messages (many small
// streams in the mini stream, some medium and large ones), writes it with writeFile, then
// times
//   - reading the whole file with readFile        against reading its bytes with read(),
//   - writing the tree with writeFile             against writing the same bytes with
//                                                  write() and fsync() (writeFile syncs too).
// Prints throughput and the two ratios, one line per figure, and exits 1 when a ratio
// misses its target (read <= 2x, write <= 3x).
//   cfb_bench [FOLDER]   (default: a temporary folder under $TMPDIR or /tmp)

#include "mail/cfb/cfb.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using plicato::cfb::Storage;
using plicato::cfb::Stream;

constexpr double kReadTarget = 2.0;
constexpr double kWriteTarget = 3.0;
constexpr int kRuns = 7;

std::u16string u16(const std::string& s) { return {s.begin(), s.end()}; }

// About 280 KB per message: 40 small streams, 3 medium ones and one attachment.
Storage makeTree(std::size_t targetBytes, std::size_t* totalBytes)
{
    std::mt19937 random(42);
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> data(n);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        return data;
    };
    Storage root;
    *totalBytes = 0;
    for (int m = 0; *totalBytes < targetBytes; ++m) {
        char name[40];
        std::snprintf(name, sizeof name, "__attach_version1.0_#%08X", m);
        Storage message;
        message.name = u16(name);
        for (int s = 0; s < 40; ++s) {
            std::snprintf(name, sizeof name, "__substg1.0_%04X001F", 0x0E00 + s);
            message.streams.push_back({u16(name), bytes(16 + random() % 3000)});
        }
        for (int s = 0; s < 3; ++s) {
            std::snprintf(name, sizeof name, "__substg1.0_%04X0102", 0x1000 + s);
            message.streams.push_back({u16(name), bytes(4096 + random() % 20000)});
        }
        message.streams.push_back({u"__substg1.0_37010102", bytes(150000 + random() % 100000)});
        for (const Stream& s : message.streams) *totalBytes += s.data.size();
        root.storages.push_back(std::move(message));
    }
    return root;
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "cfb_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

std::vector<std::uint8_t> plainRead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open " + path);
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n <= 0) fail("read " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

void plainWrite(const std::string& path, const std::vector<std::uint8_t>& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("create " + path);
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, std::min(kChunk, data.size() - done));
        if (n <= 0) fail("write " + path);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("fsync " + path);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cfb_bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) fail("mkdtemp");
        folder = pattern;
    }
    const std::string cfbPath = folder + "/bench.msg";
    const std::string cfbCopy = folder + "/bench-copy.msg";
    const std::string plainCopy = folder + "/plain-copy.bin";

    std::size_t streamBytes = 0;
    const Storage tree = makeTree(50u << 20, &streamBytes);
    plicato::cfb::writeFile(tree, cfbPath);
    const std::vector<std::uint8_t> fileBytes = plainRead(cfbPath);  // also warms the page cache
    const double mb = static_cast<double>(fileBytes.size()) / (1 << 20);

    std::vector<double> cfbRead, plainReadTimes, cfbWrite, plainWriteTimes;
    std::size_t check = 0;
    for (int run = 0; run < kRuns; ++run) {
        plainReadTimes.push_back(seconds([&] { check += plainRead(cfbPath).size(); }));
        cfbRead.push_back(seconds([&] {
            const Storage read = plicato::cfb::readFile(cfbPath);
            for (const Storage& m : read.storages)
                for (const Stream& s : m.streams) check += s.data.size();
        }));
        plainWriteTimes.push_back(seconds([&] { plainWrite(plainCopy, fileBytes); }));
        cfbWrite.push_back(seconds([&] { plicato::cfb::writeFile(tree, cfbCopy); }));
    }
    if (check != kRuns * (fileBytes.size() + streamBytes)) {
        std::fprintf(stderr, "cfb_bench: read back a different number of bytes\n");
        return 2;
    }
    std::remove(cfbPath.c_str());
    std::remove(cfbCopy.c_str());
    std::remove(plainCopy.c_str());
    if (argc <= 1) ::rmdir(folder.c_str());

    const double readRatio = median(cfbRead) / median(plainReadTimes);
    const double writeRatio = median(cfbWrite) / median(plainWriteTimes);
    std::printf("cfb file: %.1f MB, %zu streams in %zu storages, median of %d runs\n", mb,
                tree.storages.size() * tree.storages.front().streams.size(), tree.storages.size(), kRuns);
    std::printf("cfb read: %.2fx plain copy (target <= %gx): %.0f MB/s, plain read %.0f MB/s%s\n", readRatio,
                kReadTarget, mb / median(cfbRead), mb / median(plainReadTimes),
                readRatio <= kReadTarget ? "" : "  MISSED");
    std::printf("cfb write: %.2fx plain copy (target <= %gx): %.0f MB/s, plain write+fsync %.0f MB/s%s\n",
                writeRatio, kWriteTarget, mb / median(cfbWrite), mb / median(plainWriteTimes),
                writeRatio <= kWriteTarget ? "" : "  MISSED");
    return readRatio <= kReadTarget && writeRatio <= kWriteTarget ? 0 : 1;
}
