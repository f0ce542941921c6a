// The file-descriptor sink writes every piece in order, whether it copied the piece or
// listed it in place.

#include "mail/io/ioerror.h"
#include "mail/io/sink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace plicato::io {
namespace {

std::vector<std::uint8_t> counting(std::size_t n, unsigned salt)
{
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + salt * 13 + i / 251);
    return out;
}

TEST(FdSink, WritesCopiedAndLastingPiecesInOrder)
{
    // Pieces of every size class (empty, below and at the listing threshold, larger than
    // the buffer) and enough of them to fill the buffer and the list many times over.
    const std::size_t sizes[] = {0, 1, 511, 512, 700, 4096, 5000, 20000};
    std::vector<std::vector<std::uint8_t>> pieces;
    for (int round = 0; round < 90; ++round)
        for (std::size_t size : sizes)
            pieces.push_back(counting(size + std::size_t(round % 3), unsigned(round)));
    std::vector<std::uint8_t> expected;
    for (const auto& piece : pieces)
        expected.insert(expected.end(), piece.begin(), piece.end());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sink.bin"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        FdSink sink(fd, 16384);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i % 2)
                sink.writeLasting(pieces[i]);
            else
                sink.write(std::vector<std::uint8_t>(pieces[i]));  // gone once write returns
        }
        sink.zeros(10000);
        sink.flush();
    }
    ::close(fd);
    expected.resize(expected.size() + 10000, 0);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray got = written.readAll();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), expected);
}

// A full disk is reported, not ignored.
TEST(FdSink, AFailedWriteThrowsIoError)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    FdSink sink(fd, 4096);
    sink.write(counting(100, 1));
    EXPECT_THROW(sink.flush(), IoError);
    ::close(fd);
}

}  // namespace
}  // namespace plicato::io
