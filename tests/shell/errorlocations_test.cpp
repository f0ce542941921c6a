// The location text of every trapped operation, each declared beside its operation.
#include "filelist/removal.h"
#include "filelist/reorder.h"
#include "intake/adders.h"
#include "intake/folderwalker.h"
#include "join/joinengine.h"
#include "join/outputfolder.h"
#include "shell/form1.h"

#include <gtest/gtest.h>

namespace plicato {
namespace {

TEST(ErrorLocations, EveryTrappedOperationHasItsOwnText)
{
    struct Row {
        const QString& constant;
        const char* text;
    } rows[] = {
        {kFormLoadLocation, "in Tavelin2021/08/31.Form1.Form_Load "},
        {kAddFilesLocation, "in Tavelin2021/08/31.Form1.PushButton1_Click "},
        {kStartJoiningLocation, "in Tavelin2021/08/31.Form1.PushButton2_Click "},
        {kAddFolderLocation, "in Tavelin2021/08/31.Form1.PushButton3_Click "},
        {kMoveUpLocation, "in Tavelin2021/08/31.Form1.PushButton4_Click "},
        {kMoveDownLocation, "in Tavelin2021/08/31.Form1.PushButton5_Click "},
        {kClearListLocation, "in Tavelin2021/08/31.Form1.PushButton6_Click "},
        {kLoadSamplesLocation, "in Tavelin2021/08/31.Form1.PushButton7_Click "},
        {kBrowseOutputLocation, "in Tavelin2021/08/31.Form1.PushButton8_Click "},
        {kFolderWalkLocation, "in Kestrelmoor2021/08/31.AddFolder.GetSubDirectories2016 "},
        {kDropLocation, "in Tavelin2021/08/31.Form1.ListView1_OLEDragDrop "},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.constant, QString::fromUtf8(r.text));
}

}  // namespace
}  // namespace plicato
