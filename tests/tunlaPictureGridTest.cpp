#include "tunlaPictureGrid.h"

#include "TestSupport.h"
#include "tunlaMainForm.h"
#include "tunlaPictureFolders.h"
#include "tunlaPictureView.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

constexpr QRgb Blue = 0xFF2040D0;

// PICTURES reached as a person reaches it, on a pictures folder of the test's own.
class PictureGridTest : public testing::Test {
protected:
    void Start() {
        Screens = std::make_unique<TScreens>(std::optional<std::string>(
            SettingsFor(Music.Path()) + "\"PicturesRoot\"=\"" + Pictures.Path() + "\"\n"));
        Press(Qt::Key_Down);
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmPictureFolders));
    }
    // Enter on the folder list's line Row.
    void OpenFolder(int Row) {
        for (int I = 0; I < Row; ++I)
            Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmPictureGrid));
    }
    static bool Idle() { return !frmPictureGrid->ThumbnailsLoading(); }

    TTempDir Music, Pictures;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> Screens;
};

} // namespace

// The folders by their paths below the root, those without pictures passed over; a folder's
// pictures as tiles where the cover grid puts its covers, each thumbnail upright and whole
// within its tile, a picture that cannot be decoded marked; Escape goes back a screen at a time.
TEST_F(PictureGridTest, FoldersOpenAsGridsOfThumbnails) {
    Pictures.WriteFile("Trip/Day 1/wide.jpg", JpegBytes(300, 100, Blue));
    // Stored 300 x 100 on its side: shown 100 x 300, so 50 x 150 in the tile.
    Pictures.WriteFile("Trip/Day 1/turned.jpg", WithExifOrientation(JpegBytes(300, 100, Blue), 6));
    Pictures.WriteFile("Trip/Day 1/broken.jpg", "not a picture");
    Pictures.WriteFile("Trip/Day 1/notes.txt", "words");
    Pictures.MakeDir("Empty/Deeper");
    Start();
    EXPECT_EQ(frmPictureFolders->GetList()->Lines(), QStringList({"Trip / Day 1"}));
    OpenFolder(0);
    EXPECT_EQ(frmPictureGrid->GetFolderName()->text(), "Trip / Day 1");
    ASSERT_EQ(frmPictureGrid->PictureCount(), 3);
    ASSERT_TRUE(WaitFor(Idle));
    // broken, turned, wide: the file manager's order.
    const TPictureTile* Broken = frmPictureGrid->Tile(0);
    const TPictureTile* Turned = frmPictureGrid->Tile(1);
    const TPictureTile* Wide = frmPictureGrid->Tile(2);
    EXPECT_EQ(Turned->geometry(), QRect(430, 100, 170, 190));
    EXPECT_TRUE(Broken->Failed());
    EXPECT_TRUE(Broken->Thumbnail().isNull());
    EXPECT_EQ(Turned->Thumbnail().deviceIndependentSize().toSize(), QSize(50, 150));
    EXPECT_EQ(Wide->Thumbnail().deviceIndependentSize().toSize(), QSize(150, 50));
    EXPECT_FALSE(frmPictureGrid->Tile(3)->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Broken);
    EXPECT_EQ(frmPictureGrid->GetPictureName()->text(), "broken");
    Press(Qt::Key_Right);
    EXPECT_EQ(frmPictureGrid->GetPictureName()->text(), "turned");

    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmPictureFolders));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmTunlaMainForm));
    EXPECT_EQ(QApplication::focusWidget(), frmTunlaMainForm->GetButton(2));
    EXPECT_TRUE(Errors.Texts.empty());
}

// Seven pictures make two pages; the viewer opened on the first page and moved onto the second
// brings the grid back on the picture it showed last.
TEST_F(PictureGridTest, BackFromTheViewerHighlightsThePictureLastShown) {
    for (int I = 1; I <= 7; ++I)
        Pictures.WriteFile("Album/" + std::to_string(I) + ".jpg", JpegBytes(40, 30, Blue));
    Start();
    OpenFolder(0);
    EXPECT_EQ(frmPictureGrid->PageCount(), 2);
    EXPECT_TRUE(frmPictureGrid->GetNext()->isVisible());
    EXPECT_FALSE(frmPictureGrid->GetPrev()->isVisible());
    for (const int Key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right})
        Press(Key);
    ASSERT_EQ(QApplication::focusWidget(), frmPictureGrid->Tile(5));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPictureView));
    EXPECT_EQ(frmPictureView->Shown(), 5);
    Press(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([] { return frmPictureView->GetCanvas()->Index() == 6; }));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmPictureGrid));
    EXPECT_EQ(frmPictureGrid->GetPage(), 1);
    EXPECT_EQ(frmPictureGrid->SelectedIndex(), 6);
    EXPECT_EQ(QApplication::focusWidget(), frmPictureGrid->Tile(0));
    EXPECT_EQ(frmPictureGrid->GetPictureName()->text(), "7");
    EXPECT_TRUE(frmPictureGrid->GetPrev()->isVisible());
    EXPECT_FALSE(frmPictureGrid->GetNext()->isVisible());
    // The viewer's picture at the display's size goes with it.
    EXPECT_TRUE(frmPictureView->GetCanvas()->Picture().isNull());
}
