// The main window offscreen: layout, start-up with and without the files beside the
// program, the failing-server start-up, the output folder, the sample button, the join
// button, pointer and hover feedback, and closing.
#include "shell/form1.h"

#include "core/settings.h"
#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "join/isinstalled.h"
#include "mail/automation/automation.h"
#include "shell/samples.h"
#include "support/dropevents.h"
#include "support/listpaths.h"
#include "util/paths.h"

#include "support/scripteddialogs.h"
#include "support/storedsetting.h"
#include "support/testpaths.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>

namespace plicato {
namespace {

using test::ScriptedDialogs;

// A server that starts but is never asked for anything in these tests.
class IdleServer : public automation::MailApplication {
public:
    // Throws with the path, so any test that reaches a file through this server fails with a
    // message naming it.
    std::unique_ptr<automation::MailItem> createItemFromTemplate(const QString& path) override
    {
        throw std::runtime_error("IdleServer opens nothing: " + path.toStdString());
    }
};

class Form1Test : public ::testing::Test {
protected:
    // Every test gets its own temporary folder holding the program folder and the settings file,
    // so nothing stored by one test is seen by another.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        program = temp.path() + QStringLiteral("/program");
        QDir().mkpath(program);
        settings = std::make_unique<SettingsStore>(temp.path() + QStringLiteral("/config/Harrowick/Plicato.ini"));
        // The fixture's registry starts with IdleServer under kOutlookProgId, so Form_Load's
        // server check passes; tests of a failing start-up replace or remove that entry.
        registry.registerFactory(automation::kOutlookProgId, [] { return std::make_unique<IdleServer>(); });
    }

    Form1& makeForm()
    {
        // Any earlier form is destroyed here. The abandon callback only counts calls. The viewer
        // starter only records the viewer and its arguments and reports success, so nothing is
        // run.
        form = std::make_unique<Form1>(dialogs, *settings, program, registry, [this] { ++abandoned; },
                                       [this](const QString& viewer, const QStringList& arguments) {
                                           viewerStarts.push_back(QStringList{viewer} + arguments);
                                           return true;
                                       });
        return *form;
    }

    // Copies a file the build puts beside the real program into the test's program folder.
    bool copyFromBuild(const QString& relative)
    {
        const QString source = test::programDir() + QLatin1Char('/') + relative;
        const QString target = program + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // False when the build did not produce the file; callers then skip their test.
        return QFile::exists(source) && QFile::copy(source, target);
    }

    void writeFile(const QString& relative, const QByteArray& data)
    {
        // Paths are relative to the program folder; tests reach the rest of the temporary folder
        // with a leading ../ in the relative path.
        const QString target = program + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Puts a program named plicato-view beside the program (the tests' starter runs nothing).
    void installViewer()
    {
        writeFile(QStringLiteral("plicato-view"), "#!/bin/sh\n");
        QFile::setPermissions(program + QStringLiteral("/plicato-view"), QFile::ReadOwner | QFile::ExeOwner);
    }

    static void moveOver(QWidget* widget, QPoint at = QPoint(2, 2))
    {
        // A move with no button held, delivered synchronously to the widget. The real pointer does
        // not move, and the global position is derived from the widget's own.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    QTemporaryDir temp;
    QString program;
    std::unique_ptr<SettingsStore> settings;
    automation::ServerRegistry registry;
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;
    int abandoned = 0;
    std::vector<QStringList> viewerStarts;  // the viewer and its arguments, at each start
};

// --- Layout -----------------------------------------------------------------------------

TEST_F(Form1Test, ControlsSitWhereTheWindowIsDesigned)
{
    Form1& f = makeForm();
    EXPECT_EQ(f.size(), QSize(536, 380));  // 8040 x 5700 twips
    // Equal minimum and maximum sizes fix the window's size, and with no maximize button the user
    // can only minimize it.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Place {
        QWidget* control;
        QRect twips;
        const char* caption;
    };
    // Rectangles are in twips, relative to each control's parent; Text2 and the ... button sit
    // inside Frame3, as checked below.
    const Place places[] = {
        {f.ListView1(), {120, 120, 6840, 2535}, ""},
        {f.PushButton(4), {7080, 120, 840, 1200}, "Move Up"},
        {f.PushButton(5), {7080, 1440, 840, 1200}, "Move Down"},
        {f.ProgressBar1(), {120, 5170, 7800, 405}, "Progress Bar"},
        {f.PushButton(1), {120, 2750, 3840, 405}, "Add MSG Files"},
        {f.PushButton(3), {4080, 2750, 3840, 405}, "Add All MSG Files In Folder"},
        {f.PushButton(2), {120, 4650, 7800, 405}, "Start Joining"},
        {f.PushButton(6), {120, 3260, 3840, 405}, "Clear List"},
        {f.PushButton(7), {4080, 3260, 3840, 405}, "Load Sample/Example Files"},
        {f.Frame3(), {120, 3720, 7800, 810}, "Save Results To This Folder"},
        {f.Text2(), {240, 300, 6630, 345}, ""},
        {f.PushButton(8), {6960, 300, 600, 345}, "..."},
    };
    for (const Place& p : places) {
        ASSERT_NE(p.control, nullptr) << p.caption;
        // The expected pixels go through Form1::toPixels itself, so the test checks placement
        // rather than how twips are rounded.
        const QRect expected(Form1::toPixels(p.twips.x()), Form1::toPixels(p.twips.y()),
                             Form1::toPixels(p.twips.width()), Form1::toPixels(p.twips.height()));
        EXPECT_EQ(p.control->geometry(), expected) << p.caption;
    }
    EXPECT_EQ(f.Text2()->parentWidget(), f.Frame3());
    EXPECT_EQ(f.PushButton(8)->parentWidget(), f.Frame3());
    // Object names, bold face and the 11.25-point size must hold for all eight buttons, numbered
    // from 1.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(f.PushButton(n)->objectName(), QStringLiteral("PushButton%1").arg(n));
        EXPECT_TRUE(f.PushButton(n)->font().bold());
        EXPECT_DOUBLE_EQ(f.PushButton(n)->font().pointSizeF(), 11.25);
    }
    EXPECT_EQ(f.Frame3()->title(), QStringLiteral("Save Results To This Folder"));
    EXPECT_EQ(f.ProgressBar1()->text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(f.ProgressBar1()->minimum(), 0);
    EXPECT_EQ(f.ProgressBar1()->maximum(), 100);
    EXPECT_TRUE(f.font().bold());
    EXPECT_DOUBLE_EQ(f.font().pointSizeF(), 9.0);
    // The tooltip must match character for character, the vertical bar included.
    EXPECT_EQ(f.ListView1()->toolTip(),
              QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
                             "window to reveal full names."));
}

TEST_F(Form1Test, TheWindowsPicturesAreBuiltIn)
{
    makeForm();
    // Paths starting with :/ are Qt resources, so the pictures must load with no file beside the
    // program.
    for (const char* picture : {":/plicato/move-up.png", ":/plicato/move-down.png", ":/plicato/icon-256.png"})
        EXPECT_FALSE(QPixmap(QString::fromLatin1(picture)).isNull()) << picture;
}

TEST_F(Form1Test, ButtonCaptionsAreVerbatim)
{
    Form1& f = makeForm();
    const std::pair<int, const char*> captions[] = {
        {1, "Add MSG Files"},  {2, "Start Joining"}, {3, "Add All MSG Files In Folder"},
        {4, "Move Up"},        {5, "Move Down"},     {6, "Clear List"},
        {7, "Load Sample/Example Files"},            {8, "..."},
    };
    for (const auto& [n, caption] : captions)
        EXPECT_EQ(f.PushButton(n)->text(), QString::fromLatin1(caption));
}

// --- Start-up ---------------------------------------------------------------------------

TEST_F(Form1Test, PlainStartUpWithoutFilesBesideTheProgram)
{
    Form1& f = makeForm();
    // Form_Load returns true on success and does not show the window itself.
    ASSERT_TRUE(f.Form_Load());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Plicato"));
    EXPECT_FALSE(f.windowIcon().pixmap(32).isNull());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Plicato"));

    EXPECT_FALSE(f.skinLoaded());
    EXPECT_TRUE(f.styleSheet().isEmpty());
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(f.Frame3()->palette().color(QPalette::Window), QColor(Qt::white));

    EXPECT_FALSE(f.customPointerLoaded());

    // First start: the (missing) samples were recorded, the column prepared, and the box
    // shows the desktop folder, which is stored at once.
    EXPECT_TRUE(test::isStored(*settings, settingkey::kSnapshot));
    // With no Samples folder, the snapshot is stored as empty text; the default missing would come
    // back only if nothing had been stored.
    EXPECT_EQ(settings->get(settingkey::kSnapshot, QStringLiteral("missing")), QString());
    EXPECT_FALSE(f.ListView1()->isHeaderHidden());
    EXPECT_EQ(f.ListView1()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("MSG File(s)"));
    // The single column is headed MSG File(s) and starts 400 pixels wide.
    EXPECT_EQ(f.ListView1()->columnWidth(0), 400);
    EXPECT_EQ(f.Text2()->text(), GetDesktopFolder());
    // The desktop folder is shown, and stored, with a trailing separator.
    EXPECT_TRUE(f.Text2()->text().endsWith(QLatin1Char('/')));
    EXPECT_EQ(settings->get(settingkey::kText2), GetDesktopFolder());
    EXPECT_EQ(f.fileList().count(), 0);
}

TEST_F(Form1Test, StartUpWithSkinAndPointerFile)
{
    // Both files are copied from the build output; without them the test cannot run and is
    // skipped.
    if (!copyFromBuild(QStringLiteral("x/o.cjs")) || !copyFromBuild(QStringLiteral("HAND-M.CUR")))
        GTEST_SKIP() << "the files beside the program are not built (target plicato_assets)";
    Form1& f = makeForm();
    ASSERT_TRUE(f.Form_Load());
    EXPECT_TRUE(dialogs.boxes.empty());

    EXPECT_TRUE(f.skinLoaded());
    EXPECT_FALSE(f.styleSheet().isEmpty());
    // With the skin loaded, the window and frame take the application palette's button colour
    // instead of the white of a plain start-up.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(f.palette().color(QPalette::Window), buttonFace);
    EXPECT_EQ(f.Frame3()->palette().color(QPalette::Window), buttonFace);

    ASSERT_TRUE(f.customPointerLoaded());
    EXPECT_EQ(f.customPointer().shape(), Qt::BitmapCursor);
    // Setting the Custom value shows the cursor from the pointer file, with the same hotspot.
    f.pointer().setValue(WindowPointer::Custom);
    EXPECT_EQ(f.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(f.cursor().hotSpot(), f.customPointer().hotSpot());
}

TEST_F(Form1Test, UnreadablePointerFileIsReportedAndStartUpGoesOn)
{
    // A pointer file with the expected name but no cursor in it.
    writeFile(QStringLiteral("HAND-M.CUR"), QByteArray("not a cursor"));
    Form1& f = makeForm();
    // Start-up still succeeds. The failure becomes one exclamation box whose location text names
    // Form_Load and whose text names the file.
    ASSERT_TRUE(f.Form_Load());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
    EXPECT_THAT(dialogs.boxes[0].text.toStdString(),
                ::testing::HasSubstr("in Tavelin2021/08/31.Form1.Form_Load at line 108\r\r"));
    EXPECT_THAT(dialogs.boxes[0].text.toStdString(), ::testing::HasSubstr("HAND-M.CUR"));
    EXPECT_FALSE(f.customPointerLoaded());
    // The later steps still ran.
    EXPECT_EQ(f.Text2()->text(), GetDesktopFolder());
    // Value 99 without a picture shows the plain arrow.
    f.pointer().setValue(WindowPointer::Custom);
    EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Form1Test, FilledSnapshotLeavesTheSamplesFolderAlone)
{
    writeFile(QStringLiteral("Samples/a.msg"), "x");
    // A non-empty scrambled snapshot is kept as it is, even though a Samples file now exists.
    settings->save(settingkey::kSnapshot, ScrambleText(QStringLiteral("/elsewhere/b.msg"), kSampleKey));
    makeForm().Form_Load();
    EXPECT_EQ(UnscrambleText(settings->get(settingkey::kSnapshot), kSampleKey), QStringLiteral("/elsewhere/b.msg"));
}

TEST_F(Form1Test, EmptySnapshotIsRecordedAgain)
{
    writeFile(QStringLiteral("Samples/a.msg"), "x");
    settings->save(settingkey::kSnapshot, QString());
    makeForm().Form_Load();
    // An empty snapshot counts as not recorded, so the Samples folder is recorded again, scrambled
    // with kSampleKey.
    EXPECT_EQ(UnscrambleText(settings->get(settingkey::kSnapshot), kSampleKey), program + QStringLiteral("/Samples/a.msg"));
}

TEST_F(Form1Test, StoredOutputFolderIsShownAsItIs)
{
    // A stored folder that does not exist and a stored empty value are both shown unchanged, not
    // replaced by the desktop folder; each round builds a new form.
    for (const QString& stored : {QStringLiteral("/no/such/folder/"), QString()}) {
        settings->save(settingkey::kText2, stored);
        Form1& f = makeForm();
        f.Form_Load();
        EXPECT_EQ(f.Text2()->text(), stored);
        // The missing default shows that the value is still stored, not removed.
        EXPECT_EQ(settings->get(settingkey::kText2, QStringLiteral("missing")), stored);
    }
}

TEST_F(Form1Test, FailingServerShowsTheMessageAndEndsBeforeTheWindowShows)
{
    // With a factory that throws, Form_Load returns false after one plain OK box with no title,
    // before the window is shown.
    registry.registerFactory(automation::kOutlookProgId,
                             []() -> std::unique_ptr<automation::MailApplication> { throw std::runtime_error("no"); });
    Form1& f = makeForm();
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, OutlookUnavailableText());
    EXPECT_EQ(dialogs.boxes[0].style, MbOk);
    EXPECT_EQ(dialogs.boxes[0].title, QString());
    EXPECT_FALSE(f.isVisible());
    // Everything before the check ran.
    EXPECT_EQ(settings->get(settingkey::kText2), GetDesktopFolder());
}

TEST_F(Form1Test, UnregisteredServerEndsTheProgramToo)
{
    // Having no factory at all for kOutlookProgId fails the same way as having one that throws.
    registry.unregister(automation::kOutlookProgId);
    EXPECT_FALSE(makeForm().Form_Load());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, OutlookUnavailableText());
}

// --- The output folder through the window ------------------------------------------------

TEST_F(Form1Test, PickedFolderGetsOneTrailingSeparator)
{
    Form1& f = makeForm();
    f.Form_Load();
    const QString data = temp.path() + QStringLiteral("/Data");
    // Worked cases: data gets one / appended, while the root / already ends in one and stays /.
    const std::pair<QString, QString> cases[] = {{data, data + QLatin1Char('/')}, {QStringLiteral("/"), QStringLiteral("/")}};
    for (const auto& [picked, shown] : cases) {
        dialogs.browseAnswers.push_back(picked);
        f.PushButton(8)->click();
        EXPECT_EQ(f.Text2()->text(), shown);
        EXPECT_EQ(settings->get(settingkey::kText2), shown);
        // The last-picked folder is stored as the dialog gave it, without the separator added for
        // the box.
        EXPECT_EQ(settings->get(settingkey::kLastFolderDot), picked);
    }
    // The picker opens on the folder last picked, not on the box's text.
    EXPECT_THAT(dialogs.browseTitles(), ::testing::ElementsAre(QStringLiteral("Please select folder:"),
                                                               QStringLiteral("Please select folder:")));
    // The first pick opens on an empty folder because nothing has been picked yet; the second
    // opens on data, not data/.
    EXPECT_THAT(dialogs.browseInitialFolders(), ::testing::ElementsAre(QString(), data));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, CancelledPickChangesNothing)
{
    // Both values are stored before start-up, and no browse answer is queued, so the pick comes
    // back cancelled.
    settings->save(settingkey::kText2, QStringLiteral("/kept/"));
    settings->save(settingkey::kLastFolderDot, QStringLiteral("/last"));
    Form1& f = makeForm();
    f.Form_Load();
    f.PushButton(8)->click();
    EXPECT_EQ(f.Text2()->text(), QStringLiteral("/kept/"));
    EXPECT_EQ(settings->get(settingkey::kText2), QStringLiteral("/kept/"));
    EXPECT_EQ(settings->get(settingkey::kLastFolderDot), QStringLiteral("/last"));
    // The dialog still opened on the stored last-picked folder.
    EXPECT_THAT(dialogs.browseInitialFolders(), ::testing::ElementsAre(QStringLiteral("/last")));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, TypingStoresEveryChangeAndAnEmptyBoxStaysEmpty)
{
    Form1& f = makeForm();
    f.Form_Load();
    f.Text2()->clear();
    // Clearing stores an empty value rather than removing the entry, as the missing default shows.
    EXPECT_EQ(settings->get(settingkey::kText2, QStringLiteral("missing")), QString());
    f.Text2()->insert(QStringLiteral("/o"));
    EXPECT_EQ(settings->get(settingkey::kText2), QStringLiteral("/o"));
    f.Text2()->insert(QStringLiteral("ut"));
    EXPECT_EQ(settings->get(settingkey::kText2), QStringLiteral("/out"));
    f.Text2()->clear();
    EXPECT_EQ(settings->get(settingkey::kText2, QStringLiteral("missing")), QString());

    // A new window, built with only four arguments over the same settings, shows the stored empty
    // value rather than the desktop folder.
    Form1 again(dialogs, *settings, program, registry);
    again.Form_Load();
    EXPECT_EQ(again.Text2()->text(), QString());
}

TEST_F(Form1Test, UnwritableStoreWhileTypingIsSaidOnce)
{
    // A regular file where the settings folder should be.
    writeFile(QStringLiteral("blocker"), "x");
    // The settings file would need a folder where a regular file stands, so every save fails; the
    // form is built afterwards so that it uses this store.
    settings = std::make_unique<SettingsStore>(program + QStringLiteral("/blocker/Plicato.ini"));
    Form1& f = makeForm();
    f.Text2()->insert(QStringLiteral("/a"));
    f.Text2()->insert(QStringLiteral("b"));
    // Two failing saves while typing give only one box, and the typed text stays in the box.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
    EXPECT_THAT(dialogs.boxes[0].text.toStdString(), ::testing::HasSubstr("Plicato.ini"));
    EXPECT_EQ(f.Text2()->text(), QStringLiteral("/ab"));
}

// --- Buttons ---------------------------------------------------------------------------

TEST_F(Form1Test, SampleButtonLoadsTheSamplesOnceAndAsks)
{
    writeFile(QStringLiteral("Samples/one.msg"), "x");
    writeFile(QStringLiteral("Samples/two.msg"), "x");
    Form1& f = makeForm();
    ASSERT_TRUE(f.Form_Load());
    // Both clicks ask the same yes/no question, answered No and then Yes. Afterwards each sample
    // is listed once, and the Samples folder was opened once, for the Yes answer.
    dialogs.boxAnswers = {AnswerNo, AnswerYes};
    f.PushButton(7)->click();
    f.PushButton(7)->click();
    EXPECT_THAT(test::pathsOf(f.fileList()), ::testing::ElementsAre(program + QStringLiteral("/Samples/one.msg"),
                                                             program + QStringLiteral("/Samples/two.msg")));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    for (const auto& box : dialogs.boxes) {
        EXPECT_EQ(box.text, kOpenSamplesQuestion);
        EXPECT_EQ(box.style, MbYesNo);
    }
    EXPECT_THAT(dialogs.openedFolders, ::testing::ElementsAre(program + QStringLiteral("/Samples/")));
}

TEST_F(Form1Test, DamagedSampleListIsReportedAtLine100)
{
    // With a damaged snapshot, the click ends in one error box whose location text names
    // PushButton7_Click.
    settings->save(settingkey::kSnapshot, QString(QChar(0x263A)));
    Form1& f = makeForm();
    f.PushButton(7)->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_THAT(dialogs.boxes[0].text.toStdString(),
                ::testing::HasSubstr("in Tavelin2021/08/31.Form1.PushButton7_Click at line 100\r\r"));
}

TEST_F(Form1Test, StartJoiningWithAnEmptyListSaysSoAndResetsPointerAndBar)
{
    Form1& f = makeForm();
    f.Form_Load();
    f.PushButton(2)->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // With nothing listed, the join only says so, leaving the pointer idle and the bar's text at
    // its caption.
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("No files added."));
    EXPECT_FALSE(f.pointer().isBusy());
    EXPECT_EQ(f.ProgressBar1()->text(), QStringLiteral("Progress Bar"));
}

TEST_F(Form1Test, ProgressBarShowsItsTextAsItIs)
{
    Form1& f = makeForm();
    // The %p and %v that a QProgressBar format would fill in stay as typed, whatever the value.
    f.ProgressBar1()->setBarText(QStringLiteral("Processing: 100%p %v.msg"));
    f.ProgressBar1()->setValue(40);
    EXPECT_EQ(f.ProgressBar1()->text(), QStringLiteral("Processing: 100%p %v.msg"));
}

TEST_F(Form1Test, ListButtonsReachTheList)
{
    Form1& f = makeForm();
    f.fileList().appendPath(QStringLiteral("/a.msg"));
    f.fileList().appendPath(QStringLiteral("/b.msg"));
    // Positions are 1-based: select(2) picks /b.msg and Move Up puts it first. Move Down, with
    // /b.msg still selected, puts it back.
    f.fileList().select(2);
    f.PushButton(4)->click();  // Move Up
    EXPECT_THAT(test::pathsOf(f.fileList()), ::testing::ElementsAre(QStringLiteral("/b.msg"), QStringLiteral("/a.msg")));
    f.PushButton(5)->click();  // Move Down
    EXPECT_THAT(test::pathsOf(f.fileList()), ::testing::ElementsAre(QStringLiteral("/a.msg"), QStringLiteral("/b.msg")));
    f.PushButton(6)->click();  // Clear List
    EXPECT_EQ(f.fileList().count(), 0);
}

TEST_F(Form1Test, AddButtonsReachTheAdders)
{
    for (const char* name : {"a.msg", "Sub/b.msg", "c.txt"})
        writeFile(QStringLiteral("../walked/") + QLatin1String(name), "m");
    const QString walked = temp.path() + QStringLiteral("/walked");
    Form1& f = makeForm();
    dialogs.openAnswer = {QStringLiteral("/picked.msg")};
    f.PushButton(1)->click();  // Add MSG Files
    // The input prompt is answered msg. The walk of the walked folder adds a.msg and Sub/b.msg
    // after the picked file and leaves c.txt out.
    dialogs.inputAnswers.push_back(QStringLiteral("msg"));
    dialogs.browseAnswer = walked;
    f.PushButton(3)->click();  // Add All MSG Files In Folder
    EXPECT_THAT(test::pathsOf(f.fileList()), ::testing::ElementsAre(QStringLiteral("/picked.msg"), walked + "/a.msg",
                                                                    walked + "/Sub/b.msg"));
}

// --- Pointer and hover feedback ------------------------------------------------------------

TEST_F(Form1Test, HoverTable)
{
    Form1& f = makeForm();
    struct Row {
        QWidget* surface;
        int value;
    };
    // Every button sets Custom; the window, the frame, the output box and the list's viewport set
    // Default.
    const Row rows[] = {
        {f.PushButton(1), WindowPointer::Custom},   {f.PushButton(2), WindowPointer::Custom},
        {f.PushButton(3), WindowPointer::Custom},   {f.PushButton(4), WindowPointer::Custom},
        {f.PushButton(5), WindowPointer::Custom},   {f.PushButton(6), WindowPointer::Custom},
        {f.PushButton(7), WindowPointer::Custom},   {f.PushButton(8), WindowPointer::Custom},
        {&f, WindowPointer::Default},               {f.Frame3(), WindowPointer::Default},
        {f.Text2(), WindowPointer::Default},        {f.ListView1()->viewport(), WindowPointer::Default},
    };
    for (const Row& row : rows) {
        // Start from the opposite value so that every rule is seen to act.
        f.pointer().setValue(row.value == WindowPointer::Custom ? WindowPointer::Default : WindowPointer::Custom);
        moveOver(row.surface);
        EXPECT_EQ(f.pointer().value(), row.value) << row.surface->objectName().toStdString();
    }
}

TEST_F(Form1Test, TheHourglassSurvivesHover)
{
    Form1& f = makeForm();
    // While the value is Hourglass, hovering over any surface, the progress bar included, keeps
    // both the value and the wait cursor.
    f.pointer().setValue(WindowPointer::Hourglass);
    for (QWidget* surface : {static_cast<QWidget*>(f.PushButton(1)), static_cast<QWidget*>(f.PushButton(8)),
                             static_cast<QWidget*>(&f), static_cast<QWidget*>(f.Frame3()),
                             static_cast<QWidget*>(f.Text2()), f.ListView1()->viewport(),
                             static_cast<QWidget*>(f.ProgressBar1())}) {
        moveOver(surface);
        EXPECT_EQ(f.pointer().value(), WindowPointer::Hourglass) << surface->objectName().toStdString();
        EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
    }
    // The output box carries its own cursor, so it must show the wait cursor too and go back to
    // the text cursor afterwards.
    EXPECT_EQ(f.Text2()->cursor().shape(), Qt::WaitCursor);
    // Once the operation has ended, a button gives the custom pointer again.
    f.pointer().setValue(WindowPointer::Default);
    moveOver(f.PushButton(2));
    EXPECT_EQ(f.pointer().value(), WindowPointer::Custom);
    EXPECT_EQ(f.Text2()->cursor().shape(), Qt::IBeamCursor);
}

// A server that, when the join opens a file, moves the pointer over the window's
// surfaces and notes the pointer value each time; then it refuses the file.
class HoveringServer : public automation::MailApplication {
public:
    explicit HoveringServer(std::function<void()> hover) : hover_(std::move(hover)) {}
    // Runs the hover callback first, so the pointer is checked while the join is in progress, and
    // then throws so that the file is not opened.
    std::unique_ptr<automation::MailItem> createItemFromTemplate(const QString& path) override
    {
        hover_();
        throw std::runtime_error("not opened: " + path.toStdString());
    }

private:
    std::function<void()> hover_;
};

TEST_F(Form1Test, TheHourglassSurvivesHoverDuringAJoin)
{
    Form1& f = makeForm();
    f.Form_Load();
    // Two entries and an output folder let the join reach each file.
    f.fileList().appendPath(temp.path() + QStringLiteral("/a.msg"));
    f.fileList().appendPath(temp.path() + QStringLiteral("/b.msg"));
    f.Text2()->setText(temp.path());
    std::vector<int> seen;
    // This server goes into the global registry instance rather than the fixture's. It is removed
    // straight after the click so that later tests do not meet it.
    auto& servers = automation::ServerRegistry::instance();
    servers.registerFactory(automation::kOutlookProgId, [&] {
        return std::make_unique<HoveringServer>([&] {
            for (QWidget* surface : {static_cast<QWidget*>(f.PushButton(7)), f.ListView1()->viewport(),
                                     static_cast<QWidget*>(&f), static_cast<QWidget*>(f.Text2())}) {
                moveOver(surface);
                seen.push_back(f.pointer().value());
            }
        });
    });
    f.PushButton(2)->click();
    servers.unregister(automation::kOutlookProgId);

    ASSERT_EQ(seen.size(), 8u);  // two files, four surfaces each
    for (const int value : seen)
        EXPECT_EQ(value, WindowPointer::Hourglass);
    // The run's end clears the busy signal, and a button gives the custom pointer again.
    EXPECT_EQ(f.pointer().value(), WindowPointer::Default);
    moveOver(f.PushButton(2));
    EXPECT_EQ(f.pointer().value(), WindowPointer::Custom);
}

TEST_F(Form1Test, TheProgressBarLeavesThePointerAsItIs)
{
    Form1& f = makeForm();
    // The progress bar keeps whatever the last surface set, here Custom from the join button; the
    // bare window then sets Default.
    moveOver(f.PushButton(2));
    moveOver(f.ProgressBar1());
    EXPECT_EQ(f.pointer().value(), WindowPointer::Custom);
    moveOver(&f, QPoint(2, 2));
    EXPECT_EQ(f.pointer().value(), WindowPointer::Default);
}

TEST_F(Form1Test, MovingOverTheWindowFindsTheControlUnderThePointer)
{
    Form1& f = makeForm();
    // A move sent to the window itself at a child's position acts as if it were over that child.
    moveOver(&f, f.PushButton(7)->geometry().center());
    EXPECT_EQ(f.pointer().value(), WindowPointer::Custom);
    moveOver(&f, f.Frame3()->geometry().topLeft() + QPoint(3, 3));
    EXPECT_EQ(f.pointer().value(), WindowPointer::Default);
    // The ... button lies inside Frame3, so its centre is offset by the frame's top-left to give
    // window coordinates.
    moveOver(&f, f.Frame3()->geometry().topLeft() + f.PushButton(8)->geometry().center());
    EXPECT_EQ(f.pointer().value(), WindowPointer::Custom);
}

TEST_F(Form1Test, PointerValuesShowAsCursors)
{
    Form1& f = makeForm();
    // Without a pointer file, Custom falls back to the plain arrow, just like Default.
    const std::pair<int, Qt::CursorShape> rows[] = {{WindowPointer::Hourglass, Qt::WaitCursor},
                                                    {WindowPointer::Default, Qt::ArrowCursor},
                                                    {WindowPointer::Custom, Qt::ArrowCursor}};  // no pointer file
    for (const auto& [value, shape] : rows) {
        f.pointer().setValue(value);
        EXPECT_EQ(f.cursor().shape(), shape) << value;
    }
}

// --- Closing -----------------------------------------------------------------------------

TEST_F(Form1Test, ClosingWhileIdleJustCloses)
{
    Form1& f = makeForm();
    f.Form_Load();
    f.show();
    // An idle window closes at once, and the abandon callback is not called.
    EXPECT_TRUE(f.close());
    EXPECT_EQ(abandoned, 0);
}

TEST_F(Form1Test, ClosingDuringAnOperationAbandonsIt)
{
    // The sample question is asked in the middle of the operation; close the window then.
    ScriptedDialogs closing;
    // A separate window with its own dialogs and no Form_Load. It closes itself from inside the
    // sample question, so the operation is still running when the close comes.
    Form1 g(closing, *settings, program, registry, [this] { ++abandoned; });
    closing.onMessageBox = [&g](const ScriptedDialogs::Box&) { g.close(); };
    g.show();
    g.PushButton(7)->click();
    // Closing in the middle of the operation calls the abandon callback exactly once.
    EXPECT_EQ(abandoned, 1);
}

// --- Keyboard -------------------------------------------------------------------------------

TEST_F(Form1Test, ReturnEnterAndSpacePressTheFocusedButton)
{
    Form1& f = makeForm();
    const struct {
        Qt::Key key;
        bool releaseToo;  // Space presses on release
    } keys[] = {{Qt::Key_Return, false}, {Qt::Key_Enter, false}, {Qt::Key_Space, true}};
    for (int number = 1; number <= 8; ++number) {
        QAbstractButton* button = f.PushButton(number);
        for (const auto& k : keys) {
            SCOPED_TRACE(testing::Message() << "PushButton" << number << " key " << k.key);
            int clicks = 0;
            // Clicks are counted for one key at a time and the connection is dropped afterwards,
            // so each key must produce exactly one click.
            const auto counting = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
            // Only Space carries text; Return and Enter must click on the press alone.
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.key == Qt::Key_Space ? QStringLiteral(" ") : QString());
            QApplication::sendEvent(button, &press);
            if (k.releaseToo) {
                QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, QStringLiteral(" "));
                QApplication::sendEvent(button, &release);
            }
            QObject::disconnect(counting);
            EXPECT_EQ(clicks, 1);
        }
    }
}

TEST_F(Form1Test, TabVisitsTheControlsInTheWindowsOrder)
{
    Form1& f = makeForm();
    const std::vector<QWidget*> expected = {f.ListView1(),   f.PushButton(4), f.PushButton(5), f.PushButton(1),
                                            f.PushButton(3), f.PushButton(2), f.PushButton(6), f.PushButton(7),
                                            f.Text2(),       f.PushButton(8)};
    std::vector<QWidget*> order;
    QWidget* w = f.ListView1();
    // Walks the focus chain from the list, keeping only widgets that take Tab focus, until the
    // chain comes back to the list; the 20-entry limit ends the loop if it never does.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.ListView1() && order.size() < 20);
    EXPECT_EQ(order, expected);
}

TEST_F(Form1Test, FocusedControlsShowAMark)
{
    if (!copyFromBuild(QStringLiteral("x/o.cjs")))
        GTEST_SKIP() << "the files beside the program are not built (target plicato_assets)";
    Form1& f = makeForm();
    ASSERT_TRUE(f.Form_Load());
    f.fileList().appendPath(QStringLiteral("/a.msg"));
    f.show();
    // Focus only reaches widgets of the active window, so the window is shown and activated first.
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    for (QWidget* control : std::initializer_list<QWidget*>{f.ListView1(), f.PushButton(2), f.PushButton(1),
                                                            f.PushButton(4), f.PushButton(8), f.Text2()}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Focus goes elsewhere first, to PushButton(3) when the control is PushButton(1), so the
        // first image is taken without focus.
        QWidget* elsewhere = control == f.PushButton(1) ? f.PushButton(3) : f.PushButton(1);
        elsewhere->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        // The grab with focus must differ from the one without; that difference is the only sign
        // of a mark this test checks.
        EXPECT_NE(control->grab().toImage(), without);
    }
}

TEST_F(Form1Test, LongPathsLoseTheirMiddle)
{
    Form1& f = makeForm();
    // Long paths are elided in the middle, and the tooltip is the list view's own constant.
    EXPECT_EQ(f.ListView1()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(f.ListView1()->toolTip(), FileListView::kToolTip);
}

TEST_F(Form1Test, PathsFromTheCommandLineAreAddedAsADropAddsThem)
{
    const QString in = temp.path() + QStringLiteral("/in");
    writeFile(QStringLiteral("../in/tree/b.msg"), "b");
    writeFile(QStringLiteral("../in/tree/sub/c.txt"), "c");
    writeFile(QStringLiteral("../in/tree/~lock"), "~");
    writeFile(QStringLiteral("../in/a.msg"), "a");
    Form1& f = makeForm();
    f.fileList().appendPath(QStringLiteral("/first.msg"));
    // Files are appended after the existing entry in the order given, and the folder is walked.
    // Every file in it is added, c.txt included, except the ~lock file.
    f.addDroppedPaths({QUrl::fromLocalFile(in + QStringLiteral("/a.msg")), QUrl::fromLocalFile(in + QStringLiteral("/tree"))});
    EXPECT_THAT(test::pathsOf(f.fileList()),
                ::testing::ElementsAre(QStringLiteral("/first.msg"), in + QStringLiteral("/a.msg"),
                                       in + QStringLiteral("/tree/b.msg"), in + QStringLiteral("/tree/sub/c.txt")));
}

TEST_F(Form1Test, FilesAndFoldersDroppedOnTheListAreAppended)
{
    const QString tree = temp.path() + QStringLiteral("/dropped/F");
    // The names include a ~ file, which the drop leaves out, and a .txt file, which it keeps.
    for (const char* name : {"a.msg", "~a.msg", "notes.txt", "Sub/b.msg"})
        writeFile(QStringLiteral("../dropped/F/") + QLatin1String(name), "m");
    Form1& f = makeForm();
    f.fileList().appendPath(QStringLiteral("/first.msg"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/mail/x.msg")), QUrl::fromLocalFile(tree)});
    // dropOn drives a drag enter and a drop on the viewport and reports whether each was accepted,
    // and with which action.
    const test::DropAnswer answer = test::dropOn(f.ListView1()->viewport(), data);
    EXPECT_TRUE(answer.entered);
    EXPECT_TRUE(answer.dropped);
    EXPECT_EQ(answer.action, Qt::CopyAction);
    // Events are processed before the list is read, so any work the drop posted has run.
    QCoreApplication::processEvents();
    // A folder's own files come before those of its subfolder.
    EXPECT_THAT(test::pathsOf(f.fileList()),
                ::testing::ElementsAre(QStringLiteral("/first.msg"), QStringLiteral("/mail/x.msg"), tree + "/a.msg",
                                       tree + "/notes.txt", tree + "/Sub/b.msg"));
}

TEST_F(Form1Test, TextIsRefusedAsADropOnTheList)
{
    Form1& f = makeForm();
    QMimeData data;
    data.setText(QStringLiteral("/mail/x.msg"));
    // Plain text naming a file carries no URLs, so the drag is not even entered and nothing is
    // added.
    EXPECT_FALSE(test::dropOn(f.ListView1()->viewport(), data).entered);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.fileList().count(), 0);
}

// --- The message viewer ------------------------------------------------------------------

TEST_F(Form1Test, SpaceAndTheListMenuOpenTheSelectedEntryInTheViewer)
{
    installViewer();
    Form1& f = makeForm();
    f.fileList().appendPath(QStringLiteral("/a.msg"));
    f.fileList().appendPath(QStringLiteral("/b.msg"));
    f.fileList().select(2);
    // Space on the list opens the selected entry, and the list's context menu holds the same
    // action.
    QTest::keyClick(f.ListView1(), Qt::Key_Space);
    ASSERT_EQ(f.ListView1()->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(f.ListView1()->actions().contains(f.OpenInViewer()));
    EXPECT_TRUE(f.OpenInViewer()->text().startsWith(QStringLiteral("Open in Viewer")));
    f.OpenInViewer()->trigger();
    const QStringList expected = {program + QStringLiteral("/plicato-view"), QStringLiteral("/b.msg")};
    // Two identical starts, one from Space and one from the action. Each runs the viewer beside
    // the program with the selected entry's path as its only argument.
    EXPECT_THAT(viewerStarts, ::testing::ElementsAre(expected, expected));
    // Space leaves the list as it was.
    EXPECT_EQ(f.fileList().selectedPosition(), 2);
    EXPECT_THAT(test::pathsOf(f.fileList()), ::testing::ElementsAre(QStringLiteral("/a.msg"), QStringLiteral("/b.msg")));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, NothingOpensInTheViewerWithoutASelectedEntry)
{
    installViewer();
    Form1& f = makeForm();
    // Checked with an empty list and with an entry that is not selected; in both the action is
    // disabled, and neither Space nor triggering it starts the viewer.
    for (const bool entries : {false, true}) {
        SCOPED_TRACE(entries ? "entries, none selected" : "an empty list");
        if (entries)
            f.fileList().appendPath(QStringLiteral("/a.msg"));
        QTest::keyClick(f.ListView1(), Qt::Key_Space);
        EXPECT_FALSE(f.OpenInViewer()->isEnabled());
        f.OpenInViewer()->trigger();
    }
    EXPECT_TRUE(viewerStarts.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    // Selecting the entry is enough to enable the action.
    f.fileList().select(1);
    EXPECT_TRUE(f.OpenInViewer()->isEnabled());
}

TEST_F(Form1Test, AMissingViewerIsSaidInABox)
{
    // No viewer is installed here, so Space gives an exclamation box naming the path where the
    // viewer was looked for, and the list is left as it was.
    Form1& f = makeForm();
    f.fileList().appendPath(QStringLiteral("/a.msg"));
    f.fileList().select(1);
    QTest::keyClick(f.ListView1(), Qt::Key_Space);
    EXPECT_TRUE(viewerStarts.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, MbOkExclamation);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(program + QStringLiteral("/plicato-view")));
    EXPECT_EQ(f.fileList().count(), 1);
}

}  // namespace
}  // namespace plicato
