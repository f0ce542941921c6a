// Message structures that are odd or hostile: each is read without a crash or an
// unbounded loop, what can be kept is kept, and what cannot be read is refused with an
// error naming the file.

#include "msgtestsupport.h"

#include "mail/bytes/reader.h"
#include "mail/bytes/writer.h"
#include "mail/msg/proptags.h"
#include "mail/text/utf16.h"

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

using ::testing::HasSubstr;

// Takes the data by value and moves it into the stream, so callers can pass temporaries.
cfb::Stream stream(const std::u16string& name, std::vector<std::uint8_t> data)
{
    return cfb::Stream{name, std::move(data)};
}

// Builds a zeroed header of the given size. Only when it has at least 24 bytes are the recipient
// and attachment counts written, each twice, at offsets 8 and 16 and at 12 and 20. Below, sizes
// 32, 24 and 8 are used for the top message, an embedded message and an attachment.
std::vector<std::uint8_t> header(std::size_t size, std::uint32_t recipients = 0, std::uint32_t attachments = 0)
{
    std::vector<std::uint8_t> h(size, 0);
    if (size >= 24) {
        bytes::Writer counts(h);
        counts.patchU32(8, recipients);
        counts.patchU32(12, attachments);
        counts.patchU32(16, recipients);
        counts.patchU32(20, attachments);
    }
    return h;
}

// Appends one 16-byte entry: the tag, the default flags and two 32-bit words. In the entries
// below, a carries the size of a length table or the value of a PT_LONG property.
void addEntry(std::vector<std::uint8_t>& props, std::uint32_t tag, std::uint32_t a = 0, std::uint32_t b = 0)
{
    bytes::Writer entry(props);
    entry.u32(tag);
    entry.u32(kDefaultPropertyFlags);
    entry.u32(a);
    entry.u32(b);
}

// A root storage holding only the property stream; each test adds further streams and storages to
// it.
cfb::Storage messageRoot(std::vector<std::uint8_t> props)
{
    cfb::Storage root;
    root.name = u"Root Entry";
    root.streams.push_back(stream(u"__properties_version1.0", std::move(props)));
    return root;
}

// Three bytes are fewer than any header needs, so no properties are kept and a warning is given
// instead of an error.
TEST(Hostile, ShortPropertyStreamIsReadWithAWarning)
{
    Warnings w;
    const Message m = readMessageStorage(messageRoot({1, 2, 3}), QStringLiteral("short.msg"), &w);
    EXPECT_TRUE(m.props.empty());
    EXPECT_THAT(w, ::testing::Contains(HasSubstr("shorter than its header")));
}

// A 4000-byte length table claims far more elements than exist, yet the count read must stay
// bounded by the storage's streams. A 7-byte binary table yields no elements, and the result must
// still write back.
TEST(Hostile, MultiValuedLengthTableWithoutElementsIsBoundedByTheStorage)
{
    auto props = header(32);
    addEntry(props, makeTag(0x6710, PT_UNICODE | MV_FLAG), 4000);
    addEntry(props, makeTag(0x6711, PT_BINARY | MV_FLAG), 7);
    cfb::Storage root = messageRoot(props);
    root.streams.push_back(stream(u"__substg1.0_6710101F", std::vector<std::uint8_t>(4000, 0xFF)));
    root.streams.push_back(stream(u"__substg1.0_67111102", std::vector<std::uint8_t>(7, 0xFF)));  // not whole rows
    const Message m = readMessageStorage(std::move(root), QStringLiteral("mv.msg"));
    const Property* p = m.props.find(makeTag(0x6710, PT_UNICODE | MV_FLAG));
    ASSERT_NE(p, nullptr);
    EXPECT_LE(p->elements.size(), 3u);  // no more than the storage has streams
    const Property* q = m.props.find(makeTag(0x6711, PT_BINARY | MV_FLAG));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->elements.empty());
    EXPECT_NO_THROW(writeMessageBuffer(m));
}

// The 8-bit elements are decoded with the code page 1251 set by the PT_LONG entry. They then
// appear under the PT_UNICODE tag, not the PT_STRING8 one.
TEST(Hostile, EightBitMultiValuedStringsBecomeUnicode)
{
    auto props = header(32);
    addEntry(props, makeTag(PR_MESSAGE_CODEPAGE, PT_LONG), 1251);
    addEntry(props, makeTag(0x6720, PT_STRING8 | MV_FLAG), 8);
    cfb::Storage root = messageRoot(props);
    // Two 4-byte lengths, 3 and 2, matching the byte counts of the two element streams below.
    root.streams.push_back(stream(u"__substg1.0_6720101E", {3, 0, 0, 0, 2, 0, 0, 0}));
    root.streams.push_back(stream(u"__substg1.0_6720101E-00000000", {0xCF, 0xF0, 0}));  // "Пр" in CP1251
    root.streams.push_back(stream(u"__substg1.0_6720101E-00000001", {'a', 0}));
    const Message m = readMessageStorage(std::move(root), QStringLiteral("mv8.msg"));
    const Property* p = m.props.find(makeTag(0x6720, PT_UNICODE | MV_FLAG));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->elements.size(), 2u);
    EXPECT_EQ(text::fromUtf16Le(p->elements[0]), QStringLiteral("Пр"));
    EXPECT_EQ(text::fromUtf16Le(p->elements[1]), QStringLiteral("a"));
    // Six bytes: the two UTF-16 code units of the first element plus the UTF-16 NUL, two bytes
    // each.
    EXPECT_EQ(bytes::Reader(p->data, "length table").u32(), 6u);  // the length table counts the NUL
}

// A string stream not listed in the property stream is still read, under the tag its stream name
// carries.
TEST(Hostile, UnlistedStringStreamsAreTakenAsProperties)
{
    cfb::Storage root = messageRoot(header(32));
    root.streams.push_back(stream(u"__substg1.0_0037001F", text::toUtf16Le(QStringLiteral("Only a stream"))));
    const Message m = readMessageStorage(std::move(root), QStringLiteral("unlisted.msg"));
    EXPECT_EQ(m.props.string(PR_SUBJECT), QStringLiteral("Only a stream"));
}

// Builds kMaxEmbeddingDepth + 4 levels, each an attachment with method 5 whose embedded message
// holds the next level. The reader must throw once the limit is passed rather than keep
// descending.
TEST(Hostile, DeepNestingIsRefusedNamingTheFile)
{
    cfb::Storage inner;
    inner.name = u"__substg1.0_3701000D";
    inner.streams.push_back(stream(u"__properties_version1.0", header(24)));
    for (int depth = 0; depth < kMaxEmbeddingDepth + 4; ++depth) {
        cfb::Storage attach;
        attach.name = u"__attach_version1.0_#00000000";
        auto props = header(8);
        addEntry(props, makeTag(PR_ATTACH_METHOD, PT_LONG), 5);
        attach.streams.push_back(stream(u"__properties_version1.0", props));
        attach.storages.push_back(std::move(inner));
        // The moved-from storage is reset before reuse, so each new level starts empty.
        inner = cfb::Storage{};
        inner.name = u"__substg1.0_3701000D";
        // Each enclosing message's header counts one attachment, so the reader goes on into it.
        inner.streams.push_back(stream(u"__properties_version1.0", header(24, 0, 1)));
        inner.storages.push_back(std::move(attach));
    }
    cfb::Storage root = messageRoot(header(32, 0, 1));
    // The outermost message's attachment storages become the root's, so the root itself heads the
    // chain.
    root.storages = std::move(inner.storages);
    try {
        readMessageStorage(std::move(root), QStringLiteral("deep.msg"));
        ADD_FAILURE();
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("deep.msg"));
        EXPECT_THAT(e.what(), HasSubstr("nested deeper"));
    }
}

// A storage whose attachment number is not hex, and a stream of unknown name, do not become
// attachments. Writing the message and reading the buffer back must still return both with their
// bytes unchanged.
TEST(Hostile, OddStoragesAndStreamsAreKeptAsTheyWere)
{
    cfb::Storage root = messageRoot(header(32));
    cfb::Storage odd;
    odd.name = u"__attach_version1.0_#NOTHEX";
    odd.streams.push_back(stream(u"data", {1, 2, 3}));
    root.storages.push_back(odd);
    root.streams.push_back(stream(u"Custom stream", {9, 8, 7}));
    const Message m = readMessageStorage(std::move(root), QStringLiteral("odd.msg"));
    EXPECT_TRUE(m.attachments.empty());
    const cfb::Storage back = cfb::readBuffer(writeMessageBuffer(m), "odd");
    const cfb::Storage* keptStorage = back.findStorage(u"__attach_version1.0_#NOTHEX");
    ASSERT_NE(keptStorage, nullptr);
    ASSERT_NE(keptStorage->findStream(u"data"), nullptr);
    EXPECT_EQ(keptStorage->findStream(u"data")->data, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_NE(back.findStream(u"Custom stream"), nullptr);
    EXPECT_EQ(back.findStream(u"Custom stream")->data, (std::vector<std::uint8_t>{9, 8, 7}));
}

}  // namespace
}  // namespace plicato::msg
