/*
 * Tests the error report text and the ErrorTrap that runs numbered steps. buildErrorReportText
 * joins a description, a location and a line number into the text of a message box. ErrorTrap::run
 * executes one step, catches any exception the step throws, and shows that text through the
 * dialogs object, using the trap's location and the step's number. A failed step returns false and
 * counts as a failure, but steps run after it still execute, so one trap can cover a whole
 * sequence. ScriptedDialogs records each box instead of showing it, so the tests can compare text,
 * style and title.
 */
#include "core/errorreport.h"

#include "support/scripteddialogs.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <vector>

namespace plicato::test {
namespace {

using ::testing::ElementsAre;

// Each location string is passed through unchanged and ends in a space; the expected texts show
// that space just before "at line".
const QString kClearList = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton6_Click ");
const QString kMoveUp = QStringLiteral("in Tavelin2021/08/31.Form1.PushButton4_Click ");

TEST(ErrorReportText, HasOneLineFeedAndTwoBareCarriageReturns)
{
    const QString text = buildErrorReportText(QStringLiteral("Path not found"), kClearList, 100);
    EXPECT_EQ(text, QStringLiteral("Path not found\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 100\r\r"
                                   "Please email screenshot of this message to support@harrowick.example"));
    // Counted separately from the literal: three carriage returns in all, one paired with the
    // single line feed and two standing alone after the line number.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(text.count(QLatin1Char('\r')), 3);
    EXPECT_EQ(text.count(QStringLiteral("\r\r")), 1);
}

TEST(ErrorReportText, TakesDescriptionLocationAndLineAsTheyAre)
{
    struct Row {
        QString description;
        QString location;
        int line;
        QString text;
    } rows[] = {
        {QStringLiteral("x"), QStringLiteral("in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 "), 7,
         QStringLiteral("x\r\nin Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 at line 7\r\r"
                        "Please email screenshot of this message to support@harrowick.example")},
        {QString(), kMoveUp, 333,
         QStringLiteral("\r\nin Tavelin2021/08/31.Form1.PushButton4_Click at line 333\r\r"
                        "Please email screenshot of this message to support@harrowick.example")},
        {QStringLiteral("two\nlines"), QString(), 0,
         QStringLiteral("two\nlines\r\nat line 0\r\rPlease email screenshot of this message to support@harrowick.example")},
    };
    // Streaming the description names the failing row in the test output.
    for (const Row& r : rows)
        EXPECT_EQ(buildErrorReportText(r.description, r.location, r.line), r.text) << r.description.toStdString();
}

TEST(ErrorTrap, FailureInTheSecondStepReportsLine102InTheApplicationErrorBox)
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(kMoveUp, dialogs);
    // run returns true when the step throws nothing, and no box is shown for it.
    EXPECT_TRUE(trap.run(100, [] {}));
    // The exception's what() text becomes the description, and the step number 102 becomes the
    // line in the report.
    EXPECT_FALSE(trap.run(102, [] { throw std::out_of_range("Index out of bounds"); }));

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Index out of bounds\r\nin Tavelin2021/08/31.Form1.PushButton4_Click at line 102\r\r"
                             "Please email screenshot of this message to support@harrowick.example"));
    // The box uses the OK-with-exclamation style and the fixed title checked next.
    EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(trap.failures(), 1);
    EXPECT_EQ(trap.currentLine(), 102);  // a report does not reset it
}

TEST(ErrorTrap, TwoFailuresGiveTwoBoxesInStepOrderAndLaterStepsStillRun)
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(kClearList, dialogs);
    // Records which steps ran to completion.
    std::vector<int> ran;
    trap.run(100, [&] { ran.push_back(100); });
    trap.run(102, [] { throw std::runtime_error("first"); });
    trap.run(104, [&] { ran.push_back(104); });
    trap.run(333, [] { throw std::runtime_error("second"); });
    trap.run(106, [&] { ran.push_back(106); });

    // Steps 102 and 333 threw, so only the other three appear, in call order; a failure does not
    // stop later run calls.
    EXPECT_THAT(ran, ElementsAre(100, 104, 106));
    // Each box carries the number passed with its own step, 102 and then 333, in the order the
    // steps ran.
    EXPECT_THAT(dialogs.texts(),
                ElementsAre(QStringLiteral("first\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 102\r\r"
                                           "Please email screenshot of this message to support@harrowick.example"),
                            QStringLiteral("second\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 333\r\r"
                                           "Please email screenshot of this message to support@harrowick.example")));
    // failures counts the steps that threw, not all steps run.
    EXPECT_EQ(trap.failures(), 2);
}

// A routine without a trap of its own: its failure travels to the caller's step.
void untrappedHelper(QStringList& log)
{
    log.append(QStringLiteral("helper start"));
    // The exception leaves untrappedHelper at once; nothing in it catches.
    throw std::runtime_error("helper failed");
    log.append(QStringLiteral("helper rest"));  // never reached
}

TEST(ErrorTrap, ThrowingHelperAbandonsItsRestAndTheCallerGoesOn)
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(kMoveUp, dialogs);
    QStringList log;
    // The helper's exception also leaves this lambda, so the append after the call is skipped, and
    // the trap reports it under this step's number.
    trap.run(110, [&] {
        untrappedHelper(log);
        log.append(QStringLiteral("after call, same action"));
    });
    // The trap still runs the following step after the failure.
    trap.run(112, [&] { log.append(QStringLiteral("next step")); });

    EXPECT_THAT(log, ElementsAre(QStringLiteral("helper start"), QStringLiteral("next step")));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // Reported with the caller's location and step.
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("helper failed\r\nin Tavelin2021/08/31.Form1.PushButton4_Click at line 110\r\r"
                             "Please email screenshot of this message to support@harrowick.example"));
}

TEST(ErrorTrap, FailureWithoutDescriptionIsStillReported)
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(kMoveUp, dialogs);
    // 42 is not a std::exception and has no what() text, so the report's description falls back to
    // "Unknown failure".
    trap.run(120, [] { throw 42; });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.startsWith(QStringLiteral("Unknown failure\r\n")));
}

TEST(ErrorTrap, ActionsOnOneLineShareItsNumber)
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(kClearList, dialogs);
    // Two failures with the same step number give two separate boxes; nothing merges identical
    // line numbers.
    trap.run(100, [] { throw std::runtime_error("a"); });
    trap.run(100, [] { throw std::runtime_error("b"); });
    EXPECT_THAT(dialogs.texts(),
                ElementsAre(QStringLiteral("a\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 100\r\r"
                                           "Please email screenshot of this message to support@harrowick.example"),
                            QStringLiteral("b\r\nin Tavelin2021/08/31.Form1.PushButton6_Click at line 100\r\r"
                                           "Please email screenshot of this message to support@harrowick.example")));
}

}  // namespace
}  // namespace plicato::test
