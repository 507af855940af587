#include "TestSupport.h"

#include "platform/base/Exceptions.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/toolkit/Form.h"
#include "platform/toolkit/Image.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QtMath>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr QRgb Blue = 0xFF3080C0;
constexpr QRgb Orange = 0xFFE08020;
constexpr QRgb Green = 0xFF10A040; // the parent's own colour

// Counts a control's OnLoad calls.
struct TCounter {
    int* Loads;
    void Count(QObject*) { ++*Loads; }
};

bool Near(QRgb A, QRgb B) {
    return std::abs(qRed(A) - qRed(B)) <= 12 && std::abs(qGreen(A) - qGreen(B)) <= 12 &&
           std::abs(qBlue(A) - qBlue(B)) <= 12;
}

// A picture control on a parent that paints itself green, so that what the control leaves
// unpainted shows.
class ImageTest : public testing::Test {
protected:
    ImageTest() {
        QPalette Palette;
        Palette.setColor(QPalette::Window, QColor::fromRgb(Green));
        Parent.setPalette(Palette);
        Parent.setAutoFillBackground(true);
        Parent.resize(400, 400);
        Image->setGeometry(0, 0, 300, 300);
    }
    std::string Jpeg(const std::string& Name, int W, int H, QRgb Color) {
        const std::string Path = Dir.WriteFile(Name);
        WriteJpeg(Path, W, H, Color);
        return Path;
    }
    // What the screen shows at a point given in the layout's pixels.
    QRgb Shown(int X, int Y) { return At(Parent.grab().toImage(), X, Y); }
    static QRgb At(const QImage& Screen, int X, int Y) {
        const qreal Ratio = Screen.devicePixelRatio();
        return Screen.pixel(qFloor(X * Ratio), qFloor(Y * Ratio));
    }
    // Pictures scaled to the control are made in device pixels (QT_SCALE_FACTOR=2 doubles them).
    QSize Device(QSize Size) const { return Size * Image->devicePixelRatioF(); }

    TTempDir Dir;
    QWidget Parent;
    TImage* Image = new TImage(&Parent);
};

} // namespace

TEST_F(ImageTest, FailedLoadKeepsThePictureShownBefore) {
    Image->SetStretch(true);
    Image->LoadFromFile(Jpeg("a/Folder.jpg", 64, 64, Blue));
    const qint64 Before = Image->Bitmap().cacheKey();
    const std::string Jpeg = JpegBytes(64, 64, Orange);
    const std::string Cut = Dir.WriteFile("cut/Folder.jpg", Jpeg.substr(0, Jpeg.size() / 2));

    EXPECT_THROW(Image->LoadFromFile(Dir.At("none/Folder.jpg")), EPictureError);
    EXPECT_THROW(Image->LoadFromFile(Cut), EPictureError);
    EXPECT_THROW(Image->LoadFromResource(":/backgrounds/none.jpg"), EPictureError);
    EXPECT_EQ(Image->Bitmap().cacheKey(), Before);
    EXPECT_TRUE(Near(Shown(150, 150), Blue));
}

TEST_F(ImageTest, LoadOffTheThreadDecodesAtTheDrawnSize) {
    Image->SetStretch(true);
    Image->LoadFromFile(Jpeg("old/Folder.jpg", 64, 64, Orange));
    int Loads = 0;
    TCounter Counter{&Loads};
    Image->OnLoad = TNotifyEvent(&Counter, &TCounter::Count);
    Image->LoadFromFileAsync(Jpeg("a/Folder.jpg", 1600, 1600, Blue));
    EXPECT_TRUE(Image->LoadPending());
    EXPECT_TRUE(Image->HasPicture());
    // The picture shown before goes at once: it belongs to something else.
    EXPECT_TRUE(Image->Bitmap().isNull());

    ASSERT_TRUE(WaitFor([&] { return !Image->LoadPending(); }));
    EXPECT_EQ(Loads, 1);
    EXPECT_TRUE(Near(Shown(150, 150), Blue));
    EXPECT_EQ(Image->Bitmap().size(), Device({300, 300}));
    // Decoded at a reduced scale, never at its full 1600 x 1600.
    EXPECT_LT(LastPictureDecodeSize().width(), 1600);
    EXPECT_GE(LastPictureDecodeSize().width(), Image->Bitmap().width());
}

TEST_F(ImageTest, TurnedPhotoShowsUprightInTheBoxItFits) {
    // A phone's portrait photo: stored on its side, left half blue, and EXIF says turn it
    // clockwise, which puts the blue half on top.
    const std::string Stored =
        JpegBytes(600, 400, [](int X, int) { return X < 300 ? Blue : Orange; });
    const std::string Path = Dir.WriteFile("a/Folder.jpg", WithExifOrientation(Stored, 6));
    Image->SetStretch(true);
    Image->SetProportional(true);
    Image->LoadFromFileAsync(Path);
    ASSERT_TRUE(WaitFor([&] { return !Image->LoadPending(); }));
    EXPECT_EQ(Image->DrawnRect(), QRect(0, 0, 200, 300));
    EXPECT_EQ(Image->Bitmap().size(), Device({200, 300}));
    EXPECT_TRUE(Near(Shown(100, 50), Blue));
    EXPECT_TRUE(Near(Shown(100, 250), Orange));
    EXPECT_TRUE(Near(Shown(250, 150), Green));
}

// A held load reads nothing until it is released or its time is up, counts as on its way, and
// goes like any other load when it is replaced or cleared.
TEST_F(ImageTest, HeldLoadWaitsForItsRelease) {
    Image->SetStretch(true);
    const std::string Picture = Jpeg("a/Folder.jpg", 64, 64, Blue);
    int Loads = 0;
    TCounter Counter{&Loads};
    Image->OnLoad = TNotifyEvent(&Counter, &TCounter::Count);

    Image->LoadFromFileLater(Picture, 60000);
    EXPECT_TRUE(Image->HasPicture());
    EXPECT_EQ(PictureLoader::Outstanding(), 1);
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Loads, 0);
    Image->ReleaseLoad();
    ASSERT_TRUE(WaitFor([&] { return !Image->LoadPending(); }));
    EXPECT_EQ(Loads, 1);
    EXPECT_TRUE(Near(Shown(150, 150), Blue));

    Image->LoadFromFileLater(Picture, 50);
    ASSERT_TRUE(WaitFor([&] { return !Image->LoadPending(); }));
    EXPECT_EQ(Loads, 2);
    EXPECT_FALSE(Image->Bitmap().isNull());

    Image->LoadFromFileLater(Picture, 50);
    Image->Clear();
    Image->ReleaseLoad();
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(PictureLoader::Outstanding(), 0);
    EXPECT_EQ(Loads, 2);
    EXPECT_FALSE(Image->HasPicture());
}

TEST_F(ImageTest, PictureThatCannotBeLoadedShowsNothing) {
    const std::string Bytes = JpegBytes(64, 64, Blue);
    const std::string Cases[] = {
        Dir.WriteFile("cut/Folder.jpg", Bytes.substr(0, Bytes.size() / 2)),
        Dir.At("none/Folder.jpg"),
        Dir.WriteFile("noise/Folder.png", std::string(2000, 'x')),
        Dir.WriteFile("empty/Folder.jpg"),
    };
    Image->SetStretch(true);
    for (const std::string& File : Cases) {
        SCOPED_TRACE(File);
        int Loads = 0;
        TCounter Counter{&Loads};
        Image->OnLoad = TNotifyEvent(&Counter, &TCounter::Count);
        Image->LoadFromFile(Jpeg("old/Folder.jpg", 64, 64, Orange));
        Image->LoadFromFileAsync(File);
        ASSERT_TRUE(WaitFor([&] { return !Image->LoadPending(); }));
        EXPECT_EQ(Loads, 1);
        EXPECT_FALSE(Image->HasPicture());
        EXPECT_TRUE(Near(Shown(150, 150), Green));
        Image->OnLoad = TNotifyEvent();
    }
}

// A load replaced by another, by Clear or by the control's end never shows, however late its
// result comes.
TEST_F(ImageTest, ReplacedLoadNeverShows) {
    Image->SetStretch(true);
    const std::string Slow =
        Dir.WriteFile("slow/Folder.jpg", JpegBytes(4000, 4000, Orange, TJpegKind::Progressive));
    const std::string Fast = Jpeg("fast/Folder.jpg", 64, 64, Blue);
    const auto Settle = [] {
        EXPECT_TRUE(WaitFor([] { return PictureLoader::Outstanding() == 0; }));
        QCoreApplication::processEvents();
    };

    Image->LoadFromFileAsync(Slow);
    Image->LoadFromFileAsync(Fast);
    Settle();
    EXPECT_TRUE(Near(Shown(150, 150), Blue));

    Image->LoadFromFileAsync(Slow);
    Image->Clear();
    Settle();
    EXPECT_FALSE(Image->HasPicture());
    EXPECT_TRUE(Near(Shown(150, 150), Green));

    auto* Gone = new TImage(&Parent);
    Gone->LoadFromFileAsync(Slow);
    delete Gone;
    Settle();
}

TEST_F(ImageTest, PictureIsDrawnFromTheTopLeftAsTheFlagsSay) {
    const struct {
        bool Stretch, Proportional;
        QSize Picture;
        QRect Drawn;
    } Cases[] = {
        {true, true, {400, 200}, {0, 0, 300, 150}}, {true, true, {200, 400}, {0, 0, 150, 300}},
        {true, true, {100, 50}, {0, 0, 300, 150}},  {true, false, {400, 200}, {0, 0, 300, 300}},
        {false, false, {120, 80}, {0, 0, 120, 80}}, {false, true, {120, 80}, {0, 0, 120, 80}},
    };
    int N = 0;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "case " << N);
        Image->SetStretch(Case.Stretch);
        Image->SetProportional(Case.Proportional);
        Image->LoadFromFile(Jpeg("c" + std::to_string(N++) + "/Folder.jpg", Case.Picture.width(),
                                 Case.Picture.height(), Blue));
        EXPECT_EQ(Image->DrawnRect(), Case.Drawn);
        const QImage Screen = Parent.grab().toImage();
        const QRect Drawn = Case.Drawn;
        EXPECT_TRUE(Near(At(Screen, Drawn.right() - 2, Drawn.bottom() - 2), Blue));
        // No background of its own: the parent shows beside and below the picture.
        if (Drawn.bottom() < 299) {
            EXPECT_TRUE(Near(At(Screen, 5, Drawn.bottom() + 5), Green));
        }
        if (Drawn.right() < 299) {
            EXPECT_TRUE(Near(At(Screen, Drawn.right() + 5, 5), Green));
        }
    }
}

TEST_F(ImageTest, ResourceBackgroundLoadsAtItsOwnSize) {
    Image->setGeometry(0, 0, 800, 600);
    Image->LoadFromResource(":/backgrounds/main.jpg");
    EXPECT_EQ(Image->Resource(), ":/backgrounds/main.jpg");
    EXPECT_TRUE(Image->DecodePending()); // not before it is drawn
    Image->Decode();
    // On a screen scaled by two it comes from the picture made at twice the size, and still
    // covers the 800 x 600 screen exactly.
    EXPECT_EQ(Image->Bitmap().size(), (QSizeF(800, 600) * Image->devicePixelRatioF()).toSize());
    EXPECT_EQ(Image->DrawnRect(), QRect(0, 0, 800, 600));
    Image->Clear();
    EXPECT_FALSE(Image->HasPicture());
    EXPECT_TRUE(Image->Resource().isEmpty());
}

TEST_F(ImageTest, BackgroundDecodedAheadIsTakenWhenDrawn) {
    Image->setGeometry(0, 0, 800, 600);
    Image->LoadFromResource(":/backgrounds/main.jpg");
    Image->Decode();
    const QImage Direct = Image->Bitmap();

    Image->LoadFromResource(":/backgrounds/main.jpg");
    const long long Before = PictureDecodeCount();
    Image->DecodeAhead();
    Image->DecodeAhead();                // a second call while the first runs starts nothing more
    EXPECT_TRUE(Image->DecodePending()); // still drawn as a background waiting to be
    Parent.grab();
    EXPECT_FALSE(Image->DecodePending());
    EXPECT_EQ(PictureDecodeCount(), Before + 1); // the paint used the result, decoding none
    EXPECT_EQ(Image->Bitmap(), Direct);
    EXPECT_EQ(Image->DrawnRect(), QRect(0, 0, 800, 600));
}

TEST_F(ImageTest, BackgroundDecodedAheadAtAnOldSizeIsDecodedAgain) {
    Image->SetStretch(true);
    Image->LoadFromResource(":/backgrounds/main.jpg");
    Image->DecodeAhead();
    Image->setGeometry(0, 0, 200, 100);
    Image->Decode();
    EXPECT_EQ(Image->Bitmap().size(), Device(QSize(200, 100)));

    // Replaced or cleared while it is being decoded: its result shows nowhere.
    Image->LoadFromResource(":/backgrounds/main.jpg");
    Image->DecodeAhead();
    Image->Clear();
    EXPECT_FALSE(Image->HasPicture());
    Image->Decode();
    EXPECT_TRUE(Image->Bitmap().isNull());
}

// The art made for each scale a television needs: a background is never enlarged up to a
// factor that has its own, and is decoded at the screen's pixels whatever the art's scale.
TEST_F(ImageTest, BackgroundComesFromTheArtMadeForTheScreensScale) {
    const struct {
        qreal Ratio;
        const char* Source;
    } Cases[] = {
        {1, ":/backgrounds/albums.jpg"},        {1.8, ":/backgrounds/albums@1.8x.jpg"},
        {2, ":/backgrounds/albums@2x.jpg"},     {2.4, ":/backgrounds/albums@3.6x.jpg"},
        {3.6, ":/backgrounds/albums@3.6x.jpg"}, {4.5, ":/backgrounds/albums@3.6x.jpg"},
    };
    const qreal Ratio = Image->devicePixelRatioF();
    const auto Case = std::find_if(std::begin(Cases), std::end(Cases),
                                   [&](const auto& C) { return std::abs(C.Ratio - Ratio) < 0.01; });
    if (Case == std::end(Cases))
        GTEST_SKIP() << "no case for a screen ratio of " << Ratio;
    Image->setGeometry(0, 0, 800, 600);
    Image->LoadFromResource(":/backgrounds/albums.jpg");
    EXPECT_EQ(Image->ResourceSource(), Case->Source);
    Image->Decode();
    const QSize Pixels = (QSizeF(800, 600) * Ratio).toSize();
    EXPECT_EQ(Image->Bitmap().size(), Pixels);
    EXPECT_EQ(Image->DrawnRect(), QRect(0, 0, 800, 600));
    // Drawn pixel for pixel: nothing is scaled while painting.
    EXPECT_NEAR(Image->Bitmap().devicePixelRatio(), Ratio, 0.001);
}

// Four screens' backgrounds decoded in turn: past the limit the one drawn longest ago goes back
// to its bytes, and is the same picture when decoded again.
TEST_F(ImageTest, DecodedBackgroundsStayWithinTheirMemory) {
    const char* Names[] = {":/backgrounds/main.jpg", ":/backgrounds/artists.jpg",
                           ":/backgrounds/albums.jpg", ":/backgrounds/album.jpg"};
    const qsizetype One = (QSizeF(800, 600) * Image->devicePixelRatioF()).toSize().width() *
                          (QSizeF(800, 600) * Image->devicePixelRatioF()).toSize().height() * 4;
    for (const qsizetype Limit : {TImage::BackgroundMemory, 2 * One, One / 2}) {
        SCOPED_TRACE(Limit);
        TImage::SetBackgroundMemory(Limit);
        std::vector<std::unique_ptr<TImage>> Images;
        std::vector<QImage> First;
        for (const char* Name : Names) {
            Images.push_back(std::make_unique<TImage>(&Parent));
            Images.back()->setGeometry(0, 0, 800, 600);
            Images.back()->LoadFromResource(Name);
            Images.back()->Decode();
            First.push_back(Images.back()->Bitmap());
            EXPECT_LE(TImage::DecodedBackgroundBytes(), std::max(Limit, One));
        }
        // The newest are kept, as many as fit and at least the last.
        const qsizetype Kept = std::clamp<qsizetype>(Limit / One, 1, 4);
        for (std::size_t I = 0; I < Images.size(); ++I) {
            const bool Evicted = static_cast<qsizetype>(I) < 4 - Kept;
            EXPECT_EQ(Images[I]->Evicted(), Evicted) << Names[I];
            EXPECT_EQ(Images[I]->Bitmap().isNull(), Evicted) << Names[I];
        }
        Images.front()->Decode();
        EXPECT_EQ(Images.front()->Bitmap(), First.front());
        EXPECT_FALSE(Images.front()->Evicted());
        EXPECT_LE(TImage::DecodedBackgroundBytes(), std::max(Limit, One));
    }
    TImage::SetBackgroundMemory(TImage::BackgroundMemory);
}

// A screen under another cannot be seen: its background, once let go, is decoded again only
// when the screen is on top again, not for each repaint beneath.
TEST(ImageScreens, BackgroundLetGoBeneathAnotherScreenWaitsUntilItIsOnTop) {
    TImage::SetBackgroundMemory(1);
    TForm Lower, Upper;
    auto* LowerBack = new TImage(&Lower);
    auto* UpperBack = new TImage(&Upper);
    for (TImage* Back : {LowerBack, UpperBack})
        Back->setGeometry(0, 0, 800, 600);
    LowerBack->LoadFromResource(":/backgrounds/main.jpg");
    UpperBack->LoadFromResource(":/backgrounds/artists.jpg");
    Lower.Show();
    ASSERT_TRUE(WaitFor([&] { return !LowerBack->DecodePending(); }));
    Upper.Show();
    ASSERT_TRUE(WaitFor([&] { return !UpperBack->DecodePending(); }));
    ASSERT_TRUE(LowerBack->Evicted());

    const long long Decodes = PictureDecodeCount();
    LowerBack->repaint();
    EXPECT_TRUE(LowerBack->Evicted());
    EXPECT_EQ(PictureDecodeCount(), Decodes);

    Upper.Hide();
    EXPECT_TRUE(WaitFor([&] { return !LowerBack->DecodePending(); }));
    EXPECT_EQ(PictureDecodeCount(), Decodes + 1);
    EXPECT_FALSE(LowerBack->Bitmap().isNull());
    Lower.Hide();
    TImage::SetBackgroundMemory(TImage::BackgroundMemory);
}

// A background decoded ahead counts with those decoded: where it would not fit beside them it
// waits for its first drawing, and a decode makes its room before it starts.
TEST_F(ImageTest, BackgroundDecodedAheadOnlyWhereItFits) {
    const QSize Pixels = (QSizeF(800, 600) * Image->devicePixelRatioF()).toSize();
    const qsizetype One = qsizetype(Pixels.width()) * Pixels.height() * 4;
    TImage Shown(&Parent), Next(&Parent);
    for (TImage* Back : {&Shown, &Next})
        Back->setGeometry(0, 0, 800, 600);
    Shown.LoadFromResource(":/backgrounds/main.jpg");
    Shown.Decode();
    for (const qsizetype Limit : {2 * One, One + One / 2}) {
        SCOPED_TRACE(Limit);
        TImage::SetBackgroundMemory(Limit);
        Next.LoadFromResource(":/backgrounds/artists.jpg");
        const long long Before = PictureDecodeCount();
        Next.DecodeAhead();
        const bool Fits = Limit >= 2 * One;
        EXPECT_EQ(WaitFor([&] { return PictureDecodeCount() > Before; }, Fits ? 5000 : 200), Fits);
        Next.Decode();
        EXPECT_EQ(PictureDecodeCount(), Before + 1);
        EXPECT_FALSE(Next.Bitmap().isNull());
        EXPECT_EQ(Shown.Evicted(), !Fits);
        EXPECT_LE(TImage::DecodedBackgroundBytes(), Limit);
    }
    TImage::SetBackgroundMemory(TImage::BackgroundMemory);
}

// A screen wholly under another lets a window buffer above the limit go, takes no repaint while
// covered, and is drawn whole into a new one once it is on top again; hidden, it lets it go too.
// Below the limit (800 x 600 screens unscaled) it keeps its buffer.
TEST(FormBuffer, LargeBufferGoesWhileTheScreenIsCoveredAndComesBackOnTop) {
    for (const bool Small : {true, false}) {
        SCOPED_TRACE(Small);
        TForm::SetKeptBufferBytes(Small ? 0 : TForm::KeptBufferBytes);
        TForm Lower, Upper;
        QPalette Red = Lower.palette();
        Red.setColor(QPalette::Window, Qt::red);
        Lower.setPalette(Red);
        Lower.setAutoFillBackground(true);
        const QSize Pixels = (QSizeF(800, 600) * Lower.devicePixelRatioF()).toSize();
        const qsizetype Whole = qsizetype(Pixels.width()) * Pixels.height() * 4;
        const bool Goes = Small || Whole > TForm::KeptBufferBytes;
        Lower.Show();
        ASSERT_TRUE(WaitFor([&] { return Lower.BufferBytes() == Whole; }));
        Upper.Show();
        QCoreApplication::processEvents();
        EXPECT_EQ(Lower.BufferBytes() < Whole, Goes);
        Lower.update();
        QCoreApplication::processEvents();
        EXPECT_EQ(Lower.BufferBytes() < Whole, Goes);

        Upper.Hide();
        EXPECT_TRUE(WaitFor([&] { return Lower.BufferBytes() == Whole; }));
        EXPECT_EQ(Lower.grab().toImage().pixelColor(400, 300), QColor(Qt::red));
        EXPECT_EQ(Upper.BufferBytes() < Whole, Goes);
        Lower.Hide();
    }
    TForm::SetKeptBufferBytes(TForm::KeptBufferBytes);
}
