#include "tunlaPictureView.h"

#include "TestSupport.h"
#include "platform/pictures/Picture.h"
#include "tunlaMainForm.h"
#include "tunlaPictureFolders.h"
#include "tunlaPictureGrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

constexpr QRgb Green = 0xFF20C040;

// The viewer opened on the first picture of the one folder, as a person opens it.
class PictureViewTest : public testing::Test {
protected:
    void Open(const std::string& Values = {}) {
        Screens = std::make_unique<TScreens>(std::optional<std::string>(
            SettingsFor(Music.Path()) + "\"PicturesRoot\"=\"" + Pictures.Path() + "\"\n" + Values));
        for (const int Key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            Press(Key);
        ASSERT_TRUE(WaitActive(frmPictureFolders));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmPictureGrid));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmPictureView));
    }
    static TPictureCanvas* Canvas() { return frmPictureView->GetCanvas(); }
    static bool OnView(int Index) { return Canvas()->Index() == Index; }

    TTempDir Music, Pictures;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> Screens;
};

} // namespace

// The whole display, each picture as large as fits, centred, upright, decoded at the display's
// pixels, and the next one decoded before it is asked for.
TEST_F(PictureViewTest, ShowsEachPictureUprightLetterBoxedOnTheWholeDisplay) {
    Pictures.WriteFile("Folder/1 wide.jpg", JpegBytes(1600, 400, Green));
    Pictures.WriteFile("Folder/2 turned.jpg", WithExifOrientation(JpegBytes(1600, 400, Green), 6));
    Open();
    EXPECT_EQ(frmPictureView->geometry(), QGuiApplication::primaryScreen()->geometry());
    const QSize Display = frmPictureView->size();
    ASSERT_TRUE(WaitFor([] { return OnView(0) && frmPictureView->AheadReady(); }));
    EXPECT_EQ(frmPictureView->AheadIndex(), 1);
    EXPECT_EQ(Canvas()->PictureRect().size(), QSize(Display.width(), Display.width() / 4));
    EXPECT_EQ(Canvas()->PictureRect().topLeft(),
              QPoint(0, (Display.height() - Display.width() / 4) / 2));
    const QImage Shot = Canvas()->grab().toImage();
    EXPECT_NEAR(Shot.pixelColor(Shot.rect().center()).green(), 0xC0, 4); // within JPEG's error
    EXPECT_EQ(Shot.pixel(0, 0), 0xFF000000);

    Press(Qt::Key_Right);
    // Decoded ahead: on view at once.
    EXPECT_TRUE(OnView(1));
    const QSize Upright(Display.height() / 4, Display.height());
    EXPECT_EQ(Canvas()->PictureRect().size(), Upright);
    const qreal Ratio = frmPictureView->devicePixelRatioF();
    const QSize Pixels(qRound(Display.width() * Ratio), qRound(Display.height() * Ratio));
    EXPECT_EQ(Canvas()->Picture().size(), DrawnSize({400, 1600}, Pixels, TFit::Proportional));
    EXPECT_TRUE(Errors.Texts.empty());
}

// Left and Right stop at the ends and show a picture that cannot be decoded marked; the
// slideshow (Enter or Play/Pause, never the music) goes round from the last to the first and
// passes over it.
TEST_F(PictureViewTest, KeysAndTheSlideshowPassOverWhatCannotBeDecoded) {
    Pictures.WriteFile("Folder/1.jpg", JpegBytes(64, 48, Green));
    Pictures.WriteFile("Folder/2.jpg", "not a picture");
    Pictures.WriteFile("Folder/3.jpg", JpegBytes(64, 48, Green));
    Open("\"SlideSeconds\"=dword:00000001\n");
    ASSERT_TRUE(WaitFor([] { return OnView(0); }));
    Press(Qt::Key_Left);
    EXPECT_EQ(frmPictureView->Shown(), 0);
    Press(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([] { return OnView(1); }));
    EXPECT_TRUE(Canvas()->Failed());
    Press(Qt::Key_Right);
    ASSERT_TRUE(WaitFor([] { return OnView(2); }));
    Press(Qt::Key_Right);
    EXPECT_EQ(frmPictureView->Shown(), 2);

    PressKey(Qt::Key_MediaPlay);
    EXPECT_TRUE(frmPictureView->SlideShow());
    EXPECT_FALSE(frmTunlaMainForm->GetPlayer()->HasFile());
    EXPECT_EQ(frmPictureView->GetPlayNote()->Note(), "Slideshow, a picture every 1 s");
    bool Marked = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            Marked = Marked || Canvas()->Failed();
            return OnView(0);
        },
        3000));
    ASSERT_TRUE(WaitFor(
        [&] {
            Marked = Marked || Canvas()->Failed();
            return OnView(2);
        },
        3000));
    EXPECT_FALSE(Marked);
    Press(Qt::Key_Return);
    EXPECT_FALSE(frmPictureView->SlideShow());
    EXPECT_EQ(frmPictureView->GetPlayNote()->Note(), "Slideshow stopped");
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmPictureGrid));
    EXPECT_TRUE(frmPictureGrid->Tile(1)->Failed());
    EXPECT_EQ(frmPictureGrid->SelectedIndex(), 2);
}

// Over a picture the song that plays shows when it begins, for a moment; the seconds of a song
// that plays on do not bring it back.
TEST_F(PictureViewTest, TheSongShowsWhenItBegins) {
    Pictures.WriteFile("Folder/1.jpg", JpegBytes(64, 48, Green));
    Open();
    TNowPlayingBar* Strip = frmPictureView->GetNowPlayingBar();
    EXPECT_FALSE(Strip->isVisible());
    TNowPlaying Now;
    Now.Active = true;
    Now.FileName = "/m/Artist/Album/01 One.mp3";
    Now.Artist = "Artist";
    Now.Title = "01 One";
    frmPictureView->ShowNowPlaying(Now);
    EXPECT_TRUE(Strip->isVisible());
    // The title first; the artist as the display's width leaves room for it.
    EXPECT_TRUE(Strip->Text().startsWith("01 One")) << Strip->Text().toStdString();
    EXPECT_TRUE(Strip->Text().endsWith("  0:00")) << Strip->Text().toStdString();
    Now.Position = 1;
    frmPictureView->ShowNowPlaying(Now);
    EXPECT_TRUE(Strip->Text().endsWith("  0:01")) << Strip->Text().toStdString();
    frmPictureView->ShowNowPlaying(TNowPlaying());
    EXPECT_FALSE(Strip->isVisible());
}
