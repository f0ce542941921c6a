// The message model on the real corpus: every message reads, writes and reads back equal,
// the written files open in the independent readers, 8-bit strings are decoded with the
// message's code page and written as Unicode, and non-messages are refused.

#include "msgtestsupport.h"

#include "mail/cfb/cfb.h"
#include "mail/msg/namedprops.h"
#include "mail/bytes/reader.h"
#include "mail/msg/proptags.h"
#include "mail/msg/streamnames.h"
#include "mail/text/utf16.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace plicato::msg {
namespace {

using ::testing::HasSubstr;

void addUnicodeBit(Message& m)
{
    // A missing mask reads as 0, so the property is then created holding only the Unicode bit. The
    // unsigned cast lets the OR work on the bit pattern before the result is stored back as int32.
    const auto mask = std::uint32_t(m.props.int32(PR_STORE_SUPPORT_MASK).value_or(0));
    m.props.setInt32(PR_STORE_SUPPORT_MASK, std::int32_t(mask | STORE_UNICODE_OK));
    for (auto& a : m.attachments)
        if (a.embedded)
            addUnicodeBit(*a.embedded);
}

// Counts the streams in `st` and in all storages below it whose upper-cased name ends in `suffix`.
// Only the stream name is upper-cased, so the suffix must be given in upper case; for example
// "__substg1.0_0037001e" matches u"001E".
int countStreamsOfType(const cfb::Storage& st, const std::u16string& suffix)
{
    int n = 0;
    for (const auto& s : st.streams) {
        const auto upper = upperAscii(s.name);
        // The length check comes first because compare() with a start position past the end throws
        // std::out_of_range, so short names such as "a" are simply not counted.
        if (upper.size() >= suffix.size() && upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    }
    for (const auto& child : st.storages)
        n += countStreamsOfType(child, suffix);
    return n;
}

// The fields that say how strings are stored (8-bit or Unicode), recursively.
QJsonObject withoutUnicodeMarks(QJsonObject m)
{
    // The three keys the writer changes by writing every string as Unicode are dropped. `m` is
    // taken by value, so the caller's dump is untouched.
    m.remove(QStringLiteral("store_support_mask"));
    m.remove(QStringLiteral("unicode_ok"));
    m.remove(QStringLiteral("string_streams"));
    QJsonArray attachments = m.value(QStringLiteral("attachments")).toArray();
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        QJsonObject a = it->toObject();
        if (a.contains(QStringLiteral("embedded")))
            a.insert(QStringLiteral("embedded"), withoutUnicodeMarks(a.value(QStringLiteral("embedded")).toObject()));
        *it = a;
    }
    // When there is no attachments key, this inserts an empty array. Both dumps pass through this
    // function, so they still agree.
    m.insert(QStringLiteral("attachments"), attachments);
    return m;
}

// Each parameter is the full path of one good corpus file.
class CorpusRoundTrip : public ::testing::TestWithParam<QString> {};

TEST_P(CorpusRoundTrip, ReadWriteReadGivesTheSameMessageAndPassesMsgcheck)
{
    const QString path = GetParam();
    // `first` is not const because addUnicodeBit is applied to it after it has been written.
    Message first = readMessageFile(path);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The copy keeps the corpus file's name inside a temporary directory that is removed when
    // `dir` goes out of scope.
    const QString out = dir.filePath(QFileInfo(path).fileName());
    writeMessageFile(first, out);
    const Message second = readMessageFile(out);

    // The bit is added only after writing, so the written file comes from the model exactly as it
    // was read.
    addUnicodeBit(first);
    std::string why;
    EXPECT_TRUE(test::sameMessage(first, second, "message", why)) << why;

    // The named-property map is carried over intact.
    ASSERT_EQ(first.namedMap.has_value(), second.namedMap.has_value());
    if (first.namedMap) {
        // The two maps must hold the same number of entries, and every stream of the original map
        // must be present in the copy with identical bytes.
        const NamedPropertyMap a(&*first.namedMap), b(&*second.namedMap);
        EXPECT_EQ(a.size(), b.size());
        for (const auto& s : first.namedMap->streams) {
            const cfb::Stream* t = second.namedMap->findStream(s.name);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(s.data, t->data);
        }
    }

    // Everything written is Unicode.
    const cfb::Storage written = cfb::readFile(out.toStdString());
    // In MAPI naming, a stream ending in 001E holds an 8-bit string and one ending in 101E a
    // multi-valued 8-bit string. Neither may appear in the output.
    EXPECT_EQ(countStreamsOfType(written, u"001E"), 0);
    EXPECT_EQ(countStreamsOfType(written, u"101E"), 0);
    EXPECT_TRUE(std::uint32_t(second.props.int32(PR_STORE_SUPPORT_MASK).value_or(0)) & STORE_UNICODE_OK);

    const test::ToolRun check = test::runMsgcheck(out);
    // On failure, the tool's stdout and stderr are printed together.
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();

    // The independent reader sees the same message as in the original, except for what
    // writing everything as Unicode changes on purpose.
    QJsonObject want = test::expectedDump(path), got = test::runMsgdump(out);
    // An empty `got` means msgdump could not be started or exited nonzero.
    ASSERT_FALSE(got.isEmpty());
    // Looping over pointers applies exactly the same edits to both dumps.
    for (QJsonObject* dump : {&want, &got}) {
        dump->remove(QStringLiteral("cfb"));       // the writer picks the sector size
        dump->remove(QStringLiteral("warnings"));  // a trailing partial entry is not written back
        dump->insert(QStringLiteral("message"), withoutUnicodeMarks(dump->value(QStringLiteral("message")).toObject()));
    }
    QStringList diffs;
    // The comparison starts at the path "$", and every differing path is collected, not only the
    // first.
    test::compareJson(want, got, QStringLiteral("$"), diffs);
    EXPECT_TRUE(diffs.isEmpty()) << diffs.join(QLatin1Char('\n')).toStdString();
}

// Test names come from the file's complete base name with dashes turned into underscores, because
// gtest allows only letters, digits and underscores in parameter names; for example
// "sent-ansi-to3-cc3-bcc2.msg" becomes sent_ansi_to3_cc3_bcc2.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(test::goodCorpusFiles()),
                         [](const auto& info) {
                             QString name = QFileInfo(info.param).completeBaseName();
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// One corpus file whose 8-bit strings are read, with an optional known subject.
struct EightBitCase {
    const char* file;
    // When null, only the comparison with the stored dump is made.
    const char* subject;  // as the independent reader decodes it
};

class EightBitStrings : public ::testing::TestWithParam<EightBitCase> {};

TEST_P(EightBitStrings, SubjectIsDecodedWithTheMessageCodePage)
{
    const auto& c = GetParam();
    const QString path = test::corpusFile(QString::fromUtf8(c.file));
    // An empty object means the stored dump is missing. The assertion stops the test here instead
    // of letting it compare against empty strings.
    const QJsonObject expected = test::expectedDump(path).value(QStringLiteral("message")).toObject();
    ASSERT_FALSE(expected.isEmpty());
    const Message m = readMessageFile(path);
    // A hard-coded subject pins both the reader and the stored dump to a known text.
    if (c.subject) {
        EXPECT_EQ(m.props.string(PR_SUBJECT).value_or(QString()), QString::fromUtf8(c.subject));
    }
    // A missing property reads as an empty QString, and a missing JSON key also gives an empty
    // string, so a message without a subject matches a dump without one.
    EXPECT_EQ(m.props.string(PR_SUBJECT).value_or(QString()), expected.value(QStringLiteral("subject")).toString());
    EXPECT_EQ(m.props.string(PR_DISPLAY_TO).value_or(QString()), expected.value(QStringLiteral("display_to")).toString());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, EightBitStrings,
    ::testing::Values(
        EightBitCase{"cyrillic-ansi-cp1251-to-cc.msg",
                     "Автоматический ответ подсистемы обмена данными ФГУП \"Почта России\"."},
        EightBitCase{"sent-ansi-to3-cc3-bcc2.msg", nullptr}, EightBitCase{"japanese-ansi-cp932.msg", nullptr},
        EightBitCase{"chinese-ansi-cp950-unaligned.msg", nullptr}));

// Two corpus files are read, and they must give equal strings for four message properties and for
// each recipient's display name, matched by index.
TEST(EightBitStrings, AnsiAndUnicodeTwinsReadAlike)
{
    const Message ansi = readMessageFile(test::corpusFile(QStringLiteral("sent-ansi-to3-cc3-bcc2.msg")));
    const Message unicode = readMessageFile(test::corpusFile(QStringLiteral("sent-unicode-to3-cc3-bcc2.msg")));
    // Comparing the optionals means a property absent from both also counts as equal. The id is
    // printed in hex to name the failing property.
    for (std::uint16_t id : {PR_SUBJECT, PR_DISPLAY_TO, PR_DISPLAY_CC, PR_BODY})
        EXPECT_EQ(ansi.props.string(id), unicode.props.string(id)) << std::hex << id;
    // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list.
    ASSERT_EQ(ansi.recipients.size(), unicode.recipients.size());
    for (std::size_t i = 0; i < ansi.recipients.size(); ++i)
        EXPECT_EQ(ansi.recipients[i].props.string(PR_DISPLAY_NAME), unicode.recipients[i].props.string(PR_DISPLAY_NAME));
}

// Each malformed file must throw MailError with the file name in its message; a read that returns
// normally is recorded as a failure.
TEST(Refusal, FilesThatAreNotMessagesAreRefusedNamingTheFile)
{
    for (const char* name : {"malformed-not-a-message.msg", "malformed-truncated.msg", "malformed-fat-loop.msg"}) {
        const QString path = test::corpusFile(QString::fromLatin1(name));
        try {
            readMessageFile(path);
            ADD_FAILURE() << name << " was read";
        } catch (const mail::MailError& e) {
            EXPECT_THAT(e.what(), HasSubstr(name));
        }
    }
    // The not-a-message file is read a second time to check that the error text also gives the
    // reason.
    try {
        readMessageFile(test::corpusFile(QStringLiteral("malformed-not-a-message.msg")));
    } catch (const mail::MailError& e) {
        EXPECT_THAT(e.what(), HasSubstr("not a message"));
    }
}

TEST(Refusal, MissingFileIsAnErrorNamingIt)
{
    // A path that does not exist must also raise MailError.
    EXPECT_THROW(readMessageFile(QStringLiteral("/nonexistent/x.msg")), mail::MailError);
}

TEST(Tolerance, TrailingPartialPropertyEntryIsIgnored)
{
    // Passing a Warnings pointer collects the problems the reader tolerated.
    Warnings warnings;
    // This file's property stream has a partial 16-byte entry at its end. The read must warn about
    // it and still return the attachments and the HTML body.
    const Message m = readMessageFile(test::corpusFile(QStringLiteral("html-body-to-cc-bcc-inline-image.msg")), &warnings);
    EXPECT_THAT(warnings, ::testing::Contains(HasSubstr("property stream length is not header + n*16")));
    EXPECT_EQ(m.attachments.size(), 2u);
    EXPECT_TRUE(m.props.binary(PR_HTML) != nullptr);
}

// A message built here with properties of every storage shape survives a round trip byte
// for byte.
TEST(UnknownProperties, SurviveARoundTripByteForByte)
{
    // Builds a message by hand so that each storage shape of a property is present exactly once,
    // together with one recipient and one attachment.
    Message m;
    m.clsid = kMessageClsid;
    m.props.setString(PR_SUBJECT, QStringLiteral("Shapes"));
    Property fixed;  // an unknown 8-byte value
    fixed.tag = makeTag(0x6700, PT_I8);
    fixed.flags = 2;
    fixed.value = {1, 2, 3, 4, 5, 6, 7, 8};
    m.props.put(fixed);
    // No data is set, so this property has an empty value that still must round-trip.
    Property clsid;  // fixed size but stored in a stream
    clsid.tag = makeTag(0x6701, PT_CLSID);
    clsid.flags = 6;
    m.props.put(clsid);
    Property mvLong;
    mvLong.tag = makeTag(0x6702, PT_LONG | MV_FLAG);
    mvLong.flags = 6;
    mvLong.data = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    m.props.put(mvLong);
    Property mvText;
    mvText.tag = makeTag(0x6703, PT_UNICODE | MV_FLAG);
    mvText.flags = 6;
    mvText.elements = {text::toUtf16Le(QStringLiteral("one")), text::toUtf16Le(QStringLiteral("two"))};
    mvText.data = {8, 0, 0, 0, 8, 0, 0, 0};
    m.props.put(mvText);
    Property mvBin;
    mvBin.tag = makeTag(0x6704, PT_BINARY | MV_FLAG);
    mvBin.flags = 6;
    // The middle element is empty, to cover a zero-length element of a multi-valued binary.
    mvBin.elements = {{0xDE, 0xAD}, {}, {0xBE, 0xEF, 0x00}};
    mvBin.data = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    m.props.put(mvBin);
    Property bin;
    bin.tag = makeTag(0x6705, PT_BINARY);
    bin.flags = 6;
    bin.data = {0, 1, 2, 0, 255};
    m.props.put(bin);
    Recipient r;
    r.props.setString(PR_DISPLAY_NAME, QStringLiteral("Ann"));
    m.recipients.push_back(r);
    Attachment a;
    a.props.setBinary(PR_ATTACH_DATA, {9, 9, 9});
    m.attachments.push_back(a);

    // Writes to memory and reads back from the parsed buffer. The name "shapes" only labels error
    // messages.
    const auto bytes = writeMessageBuffer(m);
    const Message back = readMessageStorage(cfb::readBuffer(bytes, "shapes"), QStringLiteral("shapes"));
    // Added for the same reason as in the corpus round trip: the writer always marks the output as
    // Unicode.
    addUnicodeBit(m);
    std::string why;
    EXPECT_TRUE(test::sameMessage(m, back, "message", why)) << why;
    // Checked again on its own, because sameBag compares value only for fixed-size types.
    const Property* p = back.props.find(makeTag(0x6700, PT_I8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, fixed.value);
    EXPECT_EQ(p->flags, 2u);

    // The header counts agree with the storages.
    const cfb::Storage root = cfb::readBuffer(bytes, "shapes");
    const auto* props = root.findStream(u"__properties_version1.0");
    ASSERT_NE(props, nullptr);
    // At least 32 bytes, so the 8 skipped bytes plus four 32-bit counts (24 bytes) can all be
    // read.
    ASSERT_GE(props->data.size(), 32u);
    bytes::Reader counts(props->data, "property stream header");
    // After the first 8 bytes come the next recipient id, the next attachment id and the two
    // counts; each is 1 for one recipient and one attachment.
    counts.skip(8);
    EXPECT_EQ(counts.u32(), 1u);  // next recipient id
    EXPECT_EQ(counts.u32(), 1u);  // next attachment id
    EXPECT_EQ(counts.u32(), 1u);  // recipients
    EXPECT_EQ(counts.u32(), 1u);  // attachments
}

TEST(StreamNames, AreMatchedInUpperCaseAndTheFirstOfACaseVariantStandsForAll)
{
    // Five streams, two of which differ only in letter case.
    cfb::Storage st;
    st.streams.push_back({u"Zeta", {1}});
    st.streams.push_back({u"__substg1.0_0037001F", {2}});
    st.streams.push_back({u"__SUBSTG1.0_0037001f", {3}});  // the same name in other case
    st.streams.push_back({u"__substg1.0_1000001F", {4}});
    st.streams.push_back({u"a", {5}});
    StreamIndex index(st);
    // Four, because the case variant collapses into the first stream of that name, the one holding
    // {2}.
    EXPECT_EQ(index.streams().size(), 4u);
    // Lookup ignores case and finds the first variant, so its data is {2}, not {3}.
    const cfb::Stream* subject = index.peek(u"__SUBSTG1.0_0037001F");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->data, std::vector<std::uint8_t>{2});
    // Both misses show that matching is on the whole name: a name one digit short, or one with a
    // different type digit, is not found.
    EXPECT_EQ(index.peek(u"__substg1.0_0037001"), nullptr);
    EXPECT_EQ(index.peek(u"__substg1.0_0037001E"), nullptr);
    // take() also ignores case and removes the stream from the index, so it no longer counts as
    // left over.
    ASSERT_NE(index.take(u"__Substg1.0_1000001f"), nullptr);
    ASSERT_NE(index.take(u"__substg1.0_0037001f"), nullptr);
    // Only the unclaimed streams remain, in their original order; the collapsed variant is not
    // listed.
    const std::vector<cfb::Stream> rest = index.leftoverStreams();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].name, u"Zeta");
    EXPECT_EQ(rest[1].name, u"a");
}

TEST(EmbeddedMessages, StayEmbeddedAcrossARoundTrip)
{
    // The corpus file has exactly one embedded attachment, and that embedded message has an
    // embedded attachment of its own.
    const Message m = readMessageFile(test::corpusFile(QStringLiteral("embedded-msg-nested.msg")));
    ASSERT_FALSE(m.attachments.empty());
    int embedded = 0;
    for (const auto& a : m.attachments)
        if (a.embedded) {
            ++embedded;
            bool nested = false;
            for (const auto& b : a.embedded->attachments)
                nested = nested || b.embedded != nullptr;
            EXPECT_TRUE(nested);
        }
    EXPECT_EQ(embedded, 1);
    // The message is written to memory and read back. Each attachment, matched by index, must
    // still be embedded or still not be.
    const Message back = readMessageStorage(cfb::readBuffer(writeMessageBuffer(m), "x"), QStringLiteral("x"));
    ASSERT_EQ(back.attachments.size(), m.attachments.size());
    for (std::size_t i = 0; i < m.attachments.size(); ++i)
        EXPECT_EQ(bool(back.attachments[i].embedded), bool(m.attachments[i].embedded));
}

}  // namespace
}  // namespace plicato::msg
