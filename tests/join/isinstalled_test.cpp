/*
 * Tests CheckOutlookAvailable, which tries to create the mail-automation server through a
 * ServerRegistry and reports on the result. On success the probe instance is created once and
 * released before the call returns, and no box is shown. Each way of failing (no factory, a
 * throwing factory, a null result, a factory under another name) yields exactly one OK box with a
 * fixed text. A dialog that throws still makes the check return false without the exception
 * getting out.
 */
#include "join/isinstalled.h"
#include "support/scripteddialogs.h"

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>

namespace plicato::test {
namespace {

using automation::MailApplication;
using automation::MailItem;
using automation::ServerRegistry;

class ProbeServer : public MailApplication {
public:
    explicit ProbeServer(int& live) : live_(live) { ++live_; }
    ~ProbeServer() override { --live_; }
    std::unique_ptr<MailItem> createItemFromTemplate(const QString&) override
    {
        // The check only has to create and release the server; any request for an item throws.
        throw std::logic_error("the probe never opens items");
    }

private:
    int& live_;
};

// The full text the unavailable box must show, compared character by character; its blocks are
// split by a CRLF pair twice.
const QString kExpectedText = QStringLiteral(
    "Error 6631. A normal instance of Outlook could not be created.\r\n\r\n"
    "1. Please make sure Outlook is installed on this computer.\r\n\r\n"
    "2. Please make sure that you have properly configured Outlook such that the 'Getting Started' wizard does "
    "not show.\r\n\r\n"
    "3. Please open Outlook normally and make sure a clean inbox opens immediately without any interrupting "
    "window (popups, messages).\r\n\r\n"
    "Please email a screenshot of this message to support@harrowick.example if you have done all of above and "
    "are still having problems.");

TEST(CheckOutlookAvailable, ServerThatCanBeCreatedIsProbedAndReleasedSilently)
{
    ServerRegistry registry;
    int live = 0;
    int created = 0;
    // The factory counts how often it is called, so the test can prove exactly one creation.
    registry.registerFactory(automation::kOutlookProgId, [&] {
        ++created;
        return std::make_unique<ProbeServer>(live);
    });
    ScriptedDialogs dialogs;

    EXPECT_TRUE(CheckOutlookAvailable(dialogs, registry));
    // One creation and a live count back at zero mean the probe was released before the check
    // returned.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

struct Unavailable {
    const char* name;
    std::function<void(ServerRegistry&)> setUp;
};

class UnavailableServerTest : public ::testing::TestWithParam<Unavailable> {};

// Each failure case must show exactly one box whose text equals both the constant above and
// OutlookUnavailableText(), with the plain OK style.
TEST_P(UnavailableServerTest, ShowsOneBoxWithTheFullTextAndReturnsFalse)
{
    ServerRegistry registry;
    GetParam().setUp(registry);
    ScriptedDialogs dialogs;

    EXPECT_FALSE(CheckOutlookAvailable(dialogs, registry));

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, kExpectedText);
    EXPECT_EQ(dialogs.boxes[0].text, OutlookUnavailableText());
    EXPECT_EQ(dialogs.boxes[0].style, MbOk);
    EXPECT_TRUE(dialogs.boxes[0].title.isEmpty());  // the application title
    // Four blocks, each followed by one blank line, then the closing request.
    EXPECT_EQ(dialogs.boxes[0].text.split(QStringLiteral("\r\n\r\n")).size(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnavailableServerTest,
    ::testing::Values(Unavailable{"NotRegistered", [](ServerRegistry&) {}},
                      Unavailable{"FactoryThrows",
                                  [](ServerRegistry& r) {
                                      r.registerFactory(automation::kOutlookProgId,
                                                        []() -> std::unique_ptr<MailApplication> {
                                                            throw std::runtime_error("cannot start");
                                                        });
                                  }},
                      Unavailable{"FactoryGivesNothing",
                                  [](ServerRegistry& r) {
                                      r.registerFactory(automation::kOutlookProgId,
                                                        [] { return std::unique_ptr<MailApplication>(); });
                                  }},
                      Unavailable{"OtherNameOnly",
                                  [](ServerRegistry& r) {
                                      // The counter is static because the lambda cannot capture;
                                      // this factory is never called, since it is filed under
                                      // another name.
                                      static int live = 0;
                                      r.registerFactory(QStringLiteral("Other.Application"), [] {
                                          return std::make_unique<ProbeServer>(live);
                                      });
                                  }}),
    [](const ::testing::TestParamInfo<Unavailable>& info) { return std::string(info.param.name); });

TEST(CheckOutlookAvailable, DialogThatFailsDoesNotEscape)
{
    ServerRegistry registry;
    ScriptedDialogs dialogs;
    // Every message box throws, standing in for a dialog that cannot be shown at all.
    dialogs.onMessageBox = [](const ScriptedDialogs::Box&) { throw std::runtime_error("no display"); };
    bool result = true;
    // The check must swallow the dialog's exception and still report that the server is
    // unavailable.
    EXPECT_NO_THROW(result = CheckOutlookAvailable(dialogs, registry));
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace plicato::test
