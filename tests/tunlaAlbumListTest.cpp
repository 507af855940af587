#include "TestSupport.h"

#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/Picture.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <optional>

namespace {

constexpr QRgb Red = 0xFFD02020;

// The album grid of one artist, "Artist", reached as a person reaches it: "MUSIC", then Enter
// on the artist.
class AlbumListTest : public testing::Test {
protected:
    static std::string AlbumName(int Index) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "Album %02d", Index + 1);
        return Name;
    }

    // Albums "Album 01", "Album 02", ...; with covers of Cover pixels square when Cover > 0.
    void MakeAlbums(int Count, int Cover = 0) { MakeAlbums(Root, Count, Cover); }
    static void MakeAlbums(const TTempDir& Dir, int Count, int Cover = 0) {
        for (int I = 0; I < Count; ++I) {
            const std::string Album = Dir.MakeDir("Artist/" + AlbumName(I));
            if (Cover > 0)
                WriteJpeg(Album + "/Folder.jpg", Cover, Cover, Red);
        }
    }

    void Open() { Open(Root); }
    // Values: settings beside MusicRoot.
    void Open(const TTempDir& Dir, const std::string& Values = {}) {
        Screens.reset();
        Screens = std::make_unique<TScreens>(
            std::optional<std::string>(SettingsFor(Dir.Path()) + Values));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmArtistList));
        ASSERT_NE(frmArtistList->GetSelectedArtist(), nullptr);
        ASSERT_EQ(frmArtistList->GetSelectedArtist()->FName, "Artist");
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmAlbumList));
    }

    static TCustomTVControl* Selected() {
        TCustomTVControl* Found = nullptr;
        int Count = 0;
        auto Look = [&](TCustomTVControl* Control) {
            if (Control->Selected()) {
                Found = Control;
                ++Count;
            }
        };
        Look(frmAlbumList->GetPrev());
        Look(frmAlbumList->GetNext());
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            Look(frmAlbumList->Cover(I));
        EXPECT_LE(Count, 1) << "more than one control selected";
        return Found;
    }

    // The selection is on Control and the focus with it.
    static void ExpectSelected(TCustomTVControl* Control) {
        EXPECT_EQ(Selected(), Control);
        EXPECT_EQ(QApplication::focusWidget(), Control);
    }

    static std::vector<int> ShownTiles() {
        std::vector<int> Shown;
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            if (frmAlbumList->Cover(I)->isVisible())
                Shown.push_back(I);
        return Shown;
    }

    static QString AlbumShown() { return frmAlbumList->GetAlbumName()->text(); }

    // The covers near the page on view are loaded; the grid waits for keys.
    static bool CoversDecoded() {
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            if (frmAlbumList->Cover(I)->FImage->LoadPending())
                return false;
        return true;
    }

    static bool PageShowsItsCovers() {
        for (int I : ShownTiles())
            if (frmAlbumList->Cover(I)->FImage->Bitmap().isNull())
                return false;
        return true;
    }

    static QRgb Middle(TImage* Image) {
        const QImage Picture = Image->Bitmap();
        return Picture.isNull() ? 0 : Picture.pixel(Picture.width() / 2, Picture.height() / 2);
    }

    TTempDir Root;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> Screens;
};

} // namespace

TEST_F(AlbumListTest, PagesHoldSixTilesInThreeColumns) {
    const QPoint Places[] = {{250, 100}, {430, 100}, {610, 100},
                             {250, 300}, {430, 300}, {610, 300}};
    struct TCase {
        int Albums;
        std::vector<int> TilesPerPage;
    };
    const TCase Cases[] = {{6, {6}}, {7, {6, 1}}, {12, {6, 6}}, {1, {1}}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Albums);
        const TTempDir CaseRoot;
        MakeAlbums(CaseRoot, Case.Albums);
        Open(CaseRoot);
        const int Pages = static_cast<int>(Case.TilesPerPage.size());
        ASSERT_EQ(frmAlbumList->CoverCount(), Case.Albums);
        EXPECT_EQ(frmAlbumList->PageCount(), Pages);
        for (int Page = 0; Page < Pages; ++Page) {
            SCOPED_TRACE(Page);
            if (Page > 0)
                frmAlbumList->ShowPage(Page);
            EXPECT_EQ(frmAlbumList->GetPage(), Page);
            const std::vector<int> Shown = ShownTiles();
            ASSERT_EQ(static_cast<int>(Shown.size()), Case.TilesPerPage[Page]);
            for (int I = 0; I < static_cast<int>(Shown.size()); ++I) {
                EXPECT_EQ(Shown[I], Page * 6 + I);
                EXPECT_EQ(frmAlbumList->Cover(Shown[I])->geometry(),
                          QRect(Places[I], QSize(170, 190)));
            }
            ExpectSelected(frmAlbumList->Cover(Page * 6));
            EXPECT_EQ(AlbumShown(), QString::fromStdString(AlbumName(Page * 6)));
            EXPECT_EQ(frmAlbumList->GetPrev()->isVisible(), Page > 0);
            EXPECT_EQ(frmAlbumList->GetNext()->isVisible(), Page < Pages - 1);
            // Beside the page buttons, where there are pages to turn.
            EXPECT_EQ(frmAlbumList->GetPageLabel()->isVisible(), Pages > 1);
            if (Pages > 1) {
                EXPECT_EQ(frmAlbumList->GetPageLabel()->text(),
                          QString("%1 / %2").arg(Page + 1).arg(Pages));
            }
        }
        Screens.reset();
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(AlbumListTest, ASingleTileKeepsTheSelectionOnEveryArrow) {
    MakeAlbums(1);
    Open();
    for (Qt::Key Key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
        Press(Key);
        ExpectSelected(frmAlbumList->Cover(0));
    }
}

// A click on a tile or a page button, or Tab, leaves the selection and the focus where they
// were: Enter opens the selected tile.
TEST_F(AlbumListTest, MouseAndTabLeaveTheFocusOnTheSelectedTile) {
    MakeAlbums(7);
    Open();
    Press(Qt::Key_Right);
    TCoverButton* Chosen = frmAlbumList->Cover(1);
    ExpectSelected(Chosen);
    TCustomTVControl* Others[] = {frmAlbumList->Cover(2), frmAlbumList->Cover(0),
                                  frmAlbumList->GetNext()};
    for (TCustomTVControl* Clicked : Others) {
        Click(Clicked, Clicked->rect().center());
        ExpectSelected(Chosen);
    }
    Press(Qt::Key_Tab);
    ExpectSelected(Chosen);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_EQ(frmPlayAlbum->FAlbum, Chosen->FAlbum);
}

TEST_F(AlbumListTest, ShowPageClampsToThePagesThereAre) {
    MakeAlbums(13);
    Open();
    struct TCase {
        int Asked, Shown;
    };
    for (const TCase& Case : {TCase{7, 2}, TCase{3, 2}, TCase{-1, 0}, TCase{-5, 0}}) {
        SCOPED_TRACE(Case.Asked);
        frmAlbumList->ShowPage(Case.Asked);
        EXPECT_EQ(frmAlbumList->GetPage(), Case.Shown);
        const std::vector<int> Shown = ShownTiles();
        ASSERT_FALSE(Shown.empty());
        EXPECT_EQ(Shown.front(), Case.Shown * 6);
        ExpectSelected(frmAlbumList->Cover(Case.Shown * 6));
    }
}

// Arrow keys on a page of 18 albums (three full pages). Tiles are 0 to 5 within the page, row
// by row; -1 is bPrev, -2 is bNext.
TEST_F(AlbumListTest, ArrowsMoveBetweenTilesAndPageButtons) {
    constexpr int P = -1, N = -2;
    struct TCase {
        int Page, From;
        Qt::Key Key;
        int To;
    };
    const Qt::Key L = Qt::Key_Left, U = Qt::Key_Up, R = Qt::Key_Right, D = Qt::Key_Down;
    const TCase Cases[] = {
        // A middle page: both page buttons showing.
        {1, 0, L, P},
        {1, 0, U, 0},
        {1, 0, R, 1},
        {1, 0, D, 3},
        {1, 1, L, 0},
        {1, 1, U, 1},
        {1, 1, R, 2},
        {1, 1, D, 4},
        {1, 2, L, 1},
        {1, 2, U, 2},
        {1, 2, R, N},
        {1, 2, D, 5},
        {1, 3, L, P},
        {1, 3, U, 0},
        {1, 3, R, 4},
        {1, 3, D, P},
        {1, 4, L, 3},
        {1, 4, U, 1},
        {1, 4, R, 5},
        {1, 4, D, N},
        {1, 5, L, 4},
        {1, 5, U, 2},
        {1, 5, R, N},
        {1, 5, D, N},
        {1, P, L, P},
        {1, P, U, 3},
        {1, P, R, N},
        {1, P, D, P},
        {1, N, L, P},
        {1, N, U, 5},
        {1, N, R, N},
        {1, N, D, N},
        // The first page: bPrev hidden.
        {0, 0, L, 0},
        {0, 3, L, 3},
        {0, 3, D, N},
        {0, N, L, 5},
        {0, N, U, 5},
        // The last page: bNext hidden.
        {2, 2, R, 2},
        {2, 5, R, 5},
        {2, 4, D, P},
        {2, 5, D, P},
        {2, P, R, 3},
        {2, P, U, 3},
    };
    MakeAlbums(18);
    Open();
    auto Control = [](int Page, int Id) -> TCustomTVControl* {
        if (Id == P)
            return frmAlbumList->GetPrev();
        if (Id == N)
            return frmAlbumList->GetNext();
        return frmAlbumList->Cover(Page * 6 + Id);
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "page " << Case.Page << ", from " << Case.From << ", key "
                     << std::unique_ptr<char[]>(QTest::toString(Case.Key)).get());
        frmAlbumList->ShowPage(Case.Page);
        TCustomTVControl* From = Control(Case.Page, Case.From);
        // Only keys keep the selection single; ShowPage leaves a tile that a key selected on
        // another page selected, hidden.
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            if (frmAlbumList->Cover(I)->Selected())
                frmAlbumList->Cover(I)->SetSelected(false);
        for (TCustomTVControl* Button : {frmAlbumList->GetPrev(), frmAlbumList->GetNext()})
            if (Button->Selected())
                Button->SetSelected(false);
        From->SetSelected(true);
        ASSERT_EQ(QApplication::focusWidget(), From);
        Press(Case.Key);
        ExpectSelected(Control(Case.Page, Case.To));
        EXPECT_EQ(frmAlbumList->GetPage(), Case.Page);
    }
}

// The album name follows the tiles, not the page buttons; Enter on bNext turns the page.
TEST_F(AlbumListTest, PageButtonsTurnThePage) {
    MakeAlbums(13);
    Open();
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(AlbumShown(), "Album 03");
    EXPECT_TRUE(frmAlbumList->AlbumNameLit());
    EXPECT_EQ(frmAlbumList->GetPageLabel()->text(), "1 / 3");
    EXPECT_TRUE(frmAlbumList->GetPageLabel()->isVisible());
    Press(Qt::Key_Right);
    ExpectSelected(frmAlbumList->GetNext());
    EXPECT_EQ(AlbumShown(), "Album 03");
    // Named still, but quieter: Enter here opens no album.
    EXPECT_FALSE(frmAlbumList->AlbumNameLit());

    Press(Qt::Key_Return);
    EXPECT_TRUE(frmAlbumList->AlbumNameLit());
    EXPECT_EQ(frmAlbumList->GetPageLabel()->text(), "2 / 3");
    EXPECT_EQ(frmAlbumList->GetPage(), 1);
    EXPECT_EQ(ShownTiles(), std::vector<int>({6, 7, 8, 9, 10, 11}));
    ExpectSelected(frmAlbumList->Cover(6));
    EXPECT_EQ(AlbumShown(), "Album 07");
    EXPECT_TRUE(frmAlbumList->GetPrev()->isVisible());
    EXPECT_TRUE(frmAlbumList->GetNext()->isVisible());

    Press(Qt::Key_Left);
    ExpectSelected(frmAlbumList->GetPrev());
    EXPECT_EQ(AlbumShown(), "Album 07");
    EXPECT_FALSE(frmAlbumList->AlbumNameLit());
    Press(Qt::Key_Up);
    ExpectSelected(frmAlbumList->Cover(9));
    EXPECT_EQ(AlbumShown(), "Album 10");
    EXPECT_TRUE(frmAlbumList->AlbumNameLit());
    Press(Qt::Key_Left);
    Press(Qt::Key_Return);
    EXPECT_EQ(frmAlbumList->GetPage(), 0);
    ExpectSelected(frmAlbumList->Cover(0));
    EXPECT_FALSE(frmAlbumList->GetPrev()->isVisible());
    EXPECT_EQ(AlbumShown(), "Album 01");
}

TEST_F(AlbumListTest, BindingTheArtistAgainStartsOnTheFirstPage) {
    MakeAlbums(13);
    Open();
    frmAlbumList->ShowPage(2);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmArtistList));
    MakeAlbums(14);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->CoverCount(), 14);
    EXPECT_EQ(frmAlbumList->GetPage(), 0);
    EXPECT_EQ(ShownTiles(), std::vector<int>({0, 1, 2, 3, 4, 5}));
    ExpectSelected(frmAlbumList->Cover(0));
    EXPECT_EQ(AlbumShown(), "Album 01");
    EXPECT_FALSE(frmAlbumList->GetPrev()->isVisible());
    EXPECT_TRUE(frmAlbumList->GetNext()->isVisible());
}

// A tile has one line for the name; the whole name shows above the grid.
TEST_F(AlbumListTest, LongAlbumNameIsElidedOnItsTile) {
    const std::string Long = "A Very Long Album Title That Cannot Fit Under One Cover";
    Root.MakeDir("Artist/" + Long);
    Open();
    const QLabel* Label = frmAlbumList->Cover(0)->FNameLabel;
    EXPECT_EQ(Label->font().pixelSize(), 18);
    EXPECT_TRUE(Label->text().startsWith("A Very"));
    EXPECT_TRUE(Label->text().endsWith(QChar(0x2026)));
    EXPECT_LE(Label->fontMetrics().horizontalAdvance(Label->text()), Label->width());
    EXPECT_EQ(AlbumShown(), QString::fromStdString(Long));
}

// Above the grid the name wraps onto the lines there are room for, and no line shows cut.
TEST_F(AlbumListTest, AlbumNameAboveTheGridFitsItsLines) {
    const std::string Longest = "An Extremely Long Album Title Made Of Many Words So That It "
                                "Wraps Onto Three Lines Or More Above The Grid Of Covers";
    Root.MakeDir("Artist/" + Longest);
    Open();
    const QLabel* Label = frmAlbumList->GetAlbumName();
    EXPECT_TRUE(AlbumShown().startsWith("An Extremely Long Album Title"));
    EXPECT_TRUE(AlbumShown().endsWith(QChar(0x2026)));
    EXPECT_GT(Label->heightForWidth(Label->width()), QFontMetrics(Label->font()).lineSpacing());
    EXPECT_LE(Label->heightForWidth(Label->width()), Label->height());
}

// The rows of Label's box in which its text leaves ink, in its screen's coordinates.
static std::pair<int, int> InkRows(QLabel* Label) {
    // The text alone, on nothing.
    QImage Drawn(Label->size(), QImage::Format_ARGB32);
    Drawn.fill(Qt::transparent);
    Label->render(&Drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    int First = -1, Last = -1;
    for (int Y = 0; Y < Drawn.height(); ++Y)
        for (int X = 0; X < Drawn.width(); ++X)
            if (qAlpha(Drawn.pixel(X, Y)) > 40) {
                First = First < 0 ? Y : First;
                Last = Y;
                break;
            }
    return {Label->y() + First, Label->y() + Last};
}

// A long artist's name ends at a word with "…", and however long the names, the artist's line
// and the album's never share a row of pixels: descenders above, accented capitals below.
TEST_F(AlbumListTest, TheHeaderNamesEndAtAWordAndTheirLinesNeverOverlap) {
    const std::string Artist = "Gypsy Jazz Quartet of the Happy Valley Playing Django's Gypsy "
                               "Swing Legacy, Joyfully, Gypsy Style";
    const std::string Album = "\u00c5ngstr\u00f6m \u00c9tudes: Thunderbolt Highland Fling "
                              "Blackbird Delight, Hold Tight the Bold Flight of the Kind";
    for (const std::string& Name : {Album, std::string("Short")})
        Root.MakeDir(Artist + "/" + Name);
    Screens = std::make_unique<TScreens>(Root.Path());
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    QLabel* ArtistLine = frmAlbumList->GetArtistName();
    const QString Shown = ArtistLine->text();
    EXPECT_TRUE(Shown.endsWith(QStringLiteral(" Gypsy Style")) || Shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(QString::fromStdString(Artist).startsWith(Shown.chopped(1) + QLatin1Char(' ')))
        << Shown.toStdString();
    EXPECT_LE(ArtistLine->fontMetrics().horizontalAdvance(Shown), ArtistLine->width());
    for (int Tile : {0, 1}) {
        SCOPED_TRACE(Tile);
        if (Tile == 1)
            Press(Qt::Key_Right);
        EXPECT_LT(InkRows(ArtistLine).second, InkRows(frmAlbumList->GetAlbumName()).first);
        EXPECT_LE(InkRows(frmAlbumList->GetAlbumName()).second,
                  frmAlbumList->GetAlbumName()->geometry().bottom());
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// A tile never holds a full-size bitmap: the cover is decoded at the size it is drawn at.
TEST_F(AlbumListTest, CoverIsDecodedAtTheDrawnSize) {
    MakeAlbums(1, 1500);
    Open();
    TImage* Image = frmAlbumList->Cover(0)->FImage;
    ASSERT_TRUE(WaitFor(CoversDecoded));
    EXPECT_EQ(Image->Bitmap().size(), QSize(150, 150) * Image->devicePixelRatioF());
    const QImage Shown = frmAlbumList->grab(QRect(260, 110, 150, 150)).toImage();
    const QRgb Middle = Shown.pixel(Shown.width() / 2, Shown.height() / 2);
    EXPECT_NEAR(qRed(Middle), qRed(Red), 12);
    EXPECT_NEAR(qGreen(Middle), qGreen(Red), 12);
}

// The next page's covers are decoded while the screen waits for keys, so turning to it decodes
// none of them: each shows the picture decoded before the turn.
TEST_F(AlbumListTest, TurningThePageDecodesNothing) {
    MakeAlbums(13, 300);
    Open();
    ASSERT_TRUE(WaitFor(CoversDecoded));
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), frmAlbumList->GetNext());
    std::vector<qint64> Before;
    for (int I = 6; I < 12; ++I)
        Before.push_back(frmAlbumList->Cover(I)->FImage->Bitmap().cacheKey());
    Press(Qt::Key_Return);
    QCoreApplication::processEvents();
    (void)frmAlbumList->grab();
    EXPECT_EQ(frmAlbumList->GetPage(), 1);
    ASSERT_EQ(ShownTiles(), std::vector<int>({6, 7, 8, 9, 10, 11}));
    for (int I : ShownTiles()) {
        EXPECT_FALSE(frmAlbumList->Cover(I)->FImage->Bitmap().isNull()) << I;
        EXPECT_EQ(frmAlbumList->Cover(I)->FImage->Bitmap().cacheKey(), Before[I - 6]) << I;
    }
}

// Paging through a large artist: each page shows its covers, only the pages near the view hold
// decoded pictures, and a page that comes back has its dropped covers decoded again.
TEST_F(AlbumListTest, OnlyCoversNearTheViewAreKept) {
    MakeAlbums(200, 40);
    Open();
    constexpr int Kept = (2 * TfrmAlbumList::KeptPages + 1) * TfrmAlbumList::CoversPerPage;
    const auto Decoded = [] {
        int N = 0;
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            N += !frmAlbumList->Cover(I)->FImage->Bitmap().isNull();
        return N;
    };
    const auto Turn = [&](int Page) {
        frmAlbumList->ShowPage(Page);
        (void)frmAlbumList->grab();
        ASSERT_TRUE(WaitFor(PageShowsItsCovers)) << "page " << Page;
        EXPECT_LE(Decoded(), Kept) << "page " << Page;
    };
    for (int Page = 0; Page < frmAlbumList->PageCount(); ++Page)
        Turn(Page);
    ASSERT_TRUE(WaitFor(CoversDecoded));
    EXPECT_LE(Decoded(), Kept);
    EXPECT_TRUE(frmAlbumList->Cover(0)->FImage->Bitmap().isNull());
    Turn(0);
    const QImage Shown = frmAlbumList->grab(QRect(260, 110, 150, 150)).toImage();
    const QRgb Middle = Shown.pixel(Shown.width() / 2, Shown.height() / 2);
    EXPECT_NEAR(qRed(Middle), qRed(Red), 12);
    EXPECT_NEAR(qGreen(Middle), qGreen(Red), 12);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Keys pressed while a page of very large covers comes up are handled at once, in order: they
// reach the album they name while the covers are still being decoded.
TEST_F(AlbumListTest, KeysDoNotWaitForLargeCovers) {
    MakeAlbums(6);
    const std::string Huge = JpegBytes(10000, 10000, Red, TJpegKind::Progressive);
    for (int I = 0; I < 3; ++I)
        Root.WriteFile("Artist/" + AlbumName(I) + "/Folder.jpg", Huge);
    Open();
    for (Qt::Key Key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return}) {
        QCoreApplication::processEvents();
        Press(Key);
    }
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    ASSERT_NE(frmPlayAlbum->FAlbum, nullptr);
    EXPECT_EQ(frmPlayAlbum->FAlbum->FName, AlbumName(2));
    int Loading = 0;
    for (int I = 0; I < 3; ++I)
        Loading += frmAlbumList->Cover(I)->FImage->LoadPending();
    EXPECT_GT(Loading, 0);
    // A bound for a starved machine only: three such decodes take a few seconds.
    ASSERT_TRUE(WaitFor(CoversDecoded, 120000));
    for (int I = 0; I < 3; ++I)
        EXPECT_FALSE(frmAlbumList->Cover(I)->FImage->Bitmap().isNull()) << I;
}

// A cover that cannot be loaded leaves its tile with the fill colour, silently.
TEST_F(AlbumListTest, BadCoversShowNoPictureAndNoMessage) {
    const std::string Jpeg = JpegBytes(200, 200, Red);
    struct TCase {
        const char* Album;
        std::string (*Make)(const TTempDir& Root, const std::string& Album,
                            const std::string& Jpeg);
        bool Picture;
    };
    const TCase Cases[] = {
        {"A missing",
         [](const TTempDir& D, const std::string& A, const std::string&) {
             return D.MakeDir("Artist/" + A);
         },
         false},
        {"B truncated",
         [](const TTempDir& D, const std::string& A, const std::string& J) {
             return D.WriteFile("Artist/" + A + "/Folder.jpg", J.substr(0, J.size() / 2));
         },
         false},
        // Saved as Folder.jpg, a PNG is a PNG all the same.
        {"C png bytes",
         [](const TTempDir& D, const std::string& A, const std::string&) {
             QImage Png(64, 64, QImage::Format_RGB32);
             Png.fill(Red);
             const std::string Path = D.MakeDir("Artist/" + A) + "/Folder.jpg";
             Png.save(QString::fromStdString(Path), "PNG");
             return Path;
         },
         true},
        {"D empty",
         [](const TTempDir& D, const std::string& A, const std::string&) {
             return D.WriteFile("Artist/" + A + "/Folder.jpg");
         },
         false},
        {"E fifo",
         [](const TTempDir& D, const std::string& A, const std::string&) {
             const std::string Path = D.MakeDir("Artist/" + A) + "/Folder.jpg";
             EXPECT_EQ(QProcess::execute("mkfifo", {QString::fromStdString(Path)}), 0);
             return Path;
         },
         false},
        {"F folder",
         [](const TTempDir& D, const std::string& A, const std::string&) {
             return D.MakeDir("Artist/" + A + "/Folder.jpg");
         },
         false},
        {"G lower case",
         [](const TTempDir& D, const std::string& A, const std::string& J) {
             return D.WriteFile("Artist/" + A + "/folder.jpg", J);
         },
         true},
        {"H good",
         [](const TTempDir& D, const std::string& A, const std::string& J) {
             return D.WriteFile("Artist/" + A + "/Folder.jpg", J);
         },
         true},
    };
    for (const TCase& Case : Cases)
        Case.Make(Root, Case.Album, Jpeg);
    Open();
    ASSERT_EQ(frmAlbumList->CoverCount(), static_cast<int>(std::size(Cases)));
    ASSERT_TRUE(WaitFor(CoversDecoded));
    for (int Page : {0, 1}) {
        frmAlbumList->ShowPage(Page);
        (void)frmAlbumList->grab();
    }
    for (int I = 0; I < frmAlbumList->CoverCount(); ++I) {
        TCoverButton* Tile = frmAlbumList->Cover(I);
        SCOPED_TRACE(Cases[I].Album);
        EXPECT_EQ(Tile->FAlbum->FName, Cases[I].Album);
        EXPECT_EQ(Tile->FNameLabel->text(), Cases[I].Album);
        EXPECT_EQ(Tile->FImage->HasPicture(), Cases[I].Picture);
        // Where the cover goes: the picture, or the tile's own fill as at its edge.
        const QImage Shown = Tile->grab().toImage();
        const qreal Ratio = Shown.devicePixelRatio();
        const QRgb Middle = Shown.pixel(qRound(85 * Ratio), qRound(85 * Ratio));
        if (Cases[I].Picture) {
            EXPECT_NEAR(qRed(Middle), qRed(Red), 12);
            EXPECT_NEAR(qGreen(Middle), qGreen(Red), 12);
        } else {
            EXPECT_EQ(Middle, Shown.pixel(qRound(4 * Ratio), qRound(85 * Ratio)));
        }
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// The names a tagging tool gives covers, and a cover in the first disc's folder, count once the
// settings name them; without settings only Folder.jpg does.
TEST_F(AlbumListTest, CoverNamesAndDiscCoversFollowTheSettings) {
    const std::string Jpeg = JpegBytes(64, 64, Red);
    QImage Png(64, 64, QImage::Format_RGB32);
    Png.fill(Red);
    Png.save(QString::fromStdString(Root.MakeDir("Artist/B png") + "/folder.png"), "PNG");
    Root.WriteFile("Artist/A cover/cover.jpg", Jpeg);
    Root.WriteFile("Artist/C front/FRONT.JPG", Jpeg);
    MakeSong(Root.WriteFile("Artist/D first disc/CD1/01 a.mp3"), 0.2);
    Root.WriteFile("Artist/D first disc/CD1/cover.jpg", Jpeg);
    // A folder of scans holds no song: it is no disc.
    Root.WriteFile("Artist/E scans only/Scans/front.jpg", Jpeg);
    const struct {
        const char* Name;
        std::string Values;
        std::vector<bool> Pictures;
    } Cases[] = {
        {"no settings", "", {false, false, false, false, false}},
        {"names and discs",
         "\"CoverFiles\"=\"Folder.jpg;cover.jpg;front.jpg;folder.png\"\n"
         "\"DiscFolders\"=dword:00000001\n",
         {true, true, true, true, false}},
        {"names without discs",
         "\"CoverFiles\"=\"cover.jpg;front.jpg;folder.png\"\n",
         {true, true, true, false, false}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Open(Root, Case.Values);
        ASSERT_EQ(frmAlbumList->CoverCount(), 5);
        ASSERT_TRUE(WaitFor(CoversDecoded));
        std::vector<bool> Pictures;
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            Pictures.push_back(frmAlbumList->Cover(I)->FImage->HasPicture());
        EXPECT_EQ(Pictures, Case.Pictures);
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// Albums whose cover is inside their first song: with embedded covers on, the grid shows them,
// a cover file still wins, a song without a picture leaves the fill colour; each song is read
// once however the pages turn, and the album screen takes the picture the grid read for the
// page on view. Without
// the setting no song is opened.
TEST_F(AlbumListTest, EmbeddedCoversAreReadOnceAndOnlyWhenAskedFor) {
    constexpr QRgb Blue = 0xFF2040C0;
    const std::string Picture = Root.WriteFile("red.jpg", JpegBytes(64, 64, Red));
    const std::string WithPicture = MakeSongWithPictures(Root.At("with.mp3"), {{Picture, true}});
    const std::string Without = MakeSongWithPictures(Root.At("without.mp3"), {});
    // 0, 3, ...: the song's picture; 1, 4, ...: a song without one; 2, 5, ...: Folder.jpg too.
    constexpr int Albums = 14;
    for (int I = 0; I < Albums; ++I) {
        const std::string Album = Root.MakeDir("Artist/" + AlbumName(I));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(I % 3 == 1 ? Without : WithPicture),
                                QString::fromStdString(Album + "/01 Song.mp3")));
        if (I % 3 == 2)
            WriteJpeg(Album + "/Folder.jpg", 64, 64, Blue);
    }
    const long long Before = EmbeddedCoverReadCount();
    Open(Root);
    ASSERT_TRUE(WaitFor(CoversDecoded));
    EXPECT_EQ(Middle(frmAlbumList->Cover(0)->FImage), 0u);
    EXPECT_EQ(EmbeddedCoverReadCount(), Before);

    Open(Root, "\"EmbeddedCovers\"=dword:00000001\n");
    const auto Read = [&] { return EmbeddedCoverReadCount() - Before; };
    ASSERT_TRUE(WaitFor(CoversDecoded));
    // Pages 0 and 1: the songs of the eight albums without a cover file.
    EXPECT_EQ(Read(), 8);
    for (int I = 0; I < 12; ++I) {
        SCOPED_TRACE(I);
        TCoverButton* Tile = frmAlbumList->Cover(I);
        const QRgb Shown = Middle(Tile->FImage);
        if (I % 3 == 1) {
            EXPECT_EQ(Shown, 0u);
            EXPECT_TRUE(Tile->FCoverFailed);
            continue;
        }
        const QRgb Expected = I % 3 == 0 ? Red : Blue;
        EXPECT_NEAR(qRed(Shown), qRed(Expected), 12);
        EXPECT_NEAR(qBlue(Shown), qBlue(Expected), 12);
    }
    // Page 1 brings page 2 in.
    for (int Page : {1, 0, 1, 0}) {
        frmAlbumList->ShowPage(Page);
        (void)frmAlbumList->grab();
        ASSERT_TRUE(WaitFor(CoversDecoded));
    }
    EXPECT_EQ(Read(), 10);

    frmAlbumList->SelectCover(3);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    TImage* Cover = frmPlayAlbum->GetCoverArt();
    ASSERT_TRUE(WaitFor([&] { return !Cover->Bitmap().isNull(); }));
    EXPECT_NEAR(qRed(Middle(Cover)), qRed(Red), 12);
    EXPECT_EQ(Read(), 10);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Pictures read from songs may be large: the bytes kept of them for the album screen stay within
// a bound whatever the page holds, and go once the grid is left. Every cover shows all the same.
TEST_F(AlbumListTest, PicturesReadFromSongsAreKeptWithinABoundAndGoWithTheGrid) {
    // A small picture made large by comments after its start marker, as a camera's can be.
    std::string Picture = JpegBytes(64, 64, Red);
    const std::string Comment = std::string("\xff\xfe\xff\xff", 4) + std::string(65533, 'c');
    for (int I = 0; I < 80; ++I)
        Picture.insert(2, Comment);
    const std::string Song =
        MakeSongWithPictures(Root.At("with.mp3"), {{Root.WriteFile("large.jpg", Picture), true}});
    constexpr int Albums = 9; // the page on view and the next, both loaded
    ASSERT_GT(Albums * Picture.size(), MaxKeptEmbeddedBytes);
    for (int I = 0; I < Albums; ++I)
        ASSERT_TRUE(QFile::copy(
            QString::fromStdString(Song),
            QString::fromStdString(Root.MakeDir("Artist/" + AlbumName(I)) + "/01 Song.mp3")));
    ASSERT_EQ(EmbeddedCoverKeptBytes(), 0u);
    Open(Root, "\"EmbeddedCovers\"=dword:00000001\n");
    std::size_t Most = 0;
    ASSERT_TRUE(WaitFor([&] {
        Most = std::max(Most, EmbeddedCoverKeptBytes());
        return CoversDecoded();
    }));
    EXPECT_LE(Most, MaxKeptEmbeddedBytes);
    EXPECT_GT(EmbeddedCoverKeptBytes(), 0u);
    for (int I = 0; I < Albums; ++I)
        EXPECT_NEAR(qRed(Middle(frmAlbumList->Cover(I)->FImage)), qRed(Red), 12) << I;

    // The album screen shows its cover, read again where its bytes were not kept.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    TImage* Cover = frmPlayAlbum->GetCoverArt();
    ASSERT_TRUE(WaitFor([&] { return !Cover->Bitmap().isNull(); }));
    EXPECT_NEAR(qRed(Middle(Cover)), qRed(Red), 12);
    EXPECT_LE(EmbeddedCoverKeptBytes(), MaxKeptEmbeddedBytes);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmArtistList));
    EXPECT_EQ(EmbeddedCoverKeptBytes(), 0u);
    EXPECT_TRUE(Errors.Texts.empty());
}

// An artist of many pages keeps only the tiles near the view; a tile made again, after its page
// went far, shows its own album's name and cover wherever the pages jump.
TEST_F(AlbumListTest, TilesMadeAgainShowTheirOwnAlbum) {
    constexpr int Albums = 60;
    const auto Colour = [](int I) { return QColor::fromHsv(I * 6, 255, 230).rgb(); };
    for (int I = 0; I < Albums; ++I)
        WriteJpeg(Root.MakeDir("Artist/" + AlbumName(I)) + "/Folder.jpg", 40, 40, Colour(I));
    Open();
    ASSERT_EQ(frmAlbumList->CoverCount(), Albums);
    constexpr int Kept = (2 * TfrmAlbumList::KeptPages + 1) * TfrmAlbumList::CoversPerPage;
    for (int Page : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 4, 0}) {
        SCOPED_TRACE(Page);
        frmAlbumList->ShowPage(Page);
        EXPECT_LE(static_cast<int>(frmAlbumList->findChildren<TCoverButton*>().size()), Kept);
        const int First = Page * 6;
        ASSERT_TRUE(WaitFor([&] {
            for (int I = First; I < First + 6; ++I)
                if (frmAlbumList->Cover(I)->FImage->Bitmap().isNull())
                    return false;
            return true;
        }));
        for (int I = First; I < First + 6; ++I) {
            SCOPED_TRACE(I);
            TCoverButton* Tile = frmAlbumList->Cover(I);
            EXPECT_EQ(Tile->FAlbum->FName, AlbumName(I));
            EXPECT_EQ(Tile->FNameLabel->text(), QString::fromStdString(AlbumName(I)));
            const QRgb Shown = Middle(Tile->FImage);
            EXPECT_NEAR(qRed(Shown), qRed(Colour(I)), 16);
            EXPECT_NEAR(qGreen(Shown), qGreen(Colour(I)), 16);
            EXPECT_NEAR(qBlue(Shown), qBlue(Colour(I)), 16);
        }
        std::vector<int> Expected(6);
        std::iota(Expected.begin(), Expected.end(), First);
        EXPECT_EQ(ShownTiles(), Expected);
        ExpectSelected(frmAlbumList->Cover(First));
        EXPECT_EQ(AlbumShown(), QString::fromStdString(AlbumName(First)));
    }
    EXPECT_TRUE(Errors.Texts.empty());
}

// The page buttons turn the pages one by one, by keys, far past the tiles kept and back: each
// turn selects the page's first tile, and the arrows reach the page buttons from it.
TEST_F(AlbumListTest, KeysTurnPagesFarAndBack) {
    MakeAlbums(40);
    Open();
    const auto TurnedTo = [](int Page) {
        EXPECT_EQ(frmAlbumList->GetPage(), Page);
        ExpectSelected(frmAlbumList->Cover(Page * 6));
        EXPECT_EQ(AlbumShown(), QString::fromStdString(AlbumName(Page * 6)));
    };
    for (int Page = 1; Page <= 6; ++Page) {
        SCOPED_TRACE(Page);
        for (Qt::Key Key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
            Press(Key);
        ExpectSelected(frmAlbumList->GetNext());
        Press(Qt::Key_Return);
        TurnedTo(Page);
    }
    for (int Page = 5; Page >= 0; --Page) {
        SCOPED_TRACE(Page);
        Press(Qt::Key_Left);
        ExpectSelected(frmAlbumList->GetPrev());
        Press(Qt::Key_Return);
        TurnedTo(Page);
    }
}

// A cover that cannot be loaded is not tried again when its tile is made again after a far page
// turn, only once the artist is bound again.
TEST_F(AlbumListTest, AFailedCoverIsTriedAgainOnlyOnTheNextBind) {
    MakeAlbums(30);
    Open();
    ASSERT_TRUE(WaitFor(CoversDecoded));
    ASSERT_TRUE(frmAlbumList->Cover(0)->FCoverFailed);
    frmAlbumList->ShowPage(4);
    frmAlbumList->ShowPage(0);
    EXPECT_TRUE(frmAlbumList->Cover(0)->FCoverFailed);
    EXPECT_FALSE(frmAlbumList->Cover(0)->FImage->LoadPending());
    EXPECT_FALSE(frmAlbumList->Cover(0)->FImage->HasPicture());

    WriteJpeg(Root.At("Artist/" + AlbumName(0) + "/Folder.jpg"), 40, 40, Red);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_TRUE(WaitFor(CoversDecoded));
    EXPECT_FALSE(frmAlbumList->Cover(0)->FCoverFailed);
    EXPECT_NEAR(qRed(Middle(frmAlbumList->Cover(0)->FImage)), qRed(Red), 12);
}

// The tile of the album that plays carries the play marker, the pause marker while it is
// paused, on whatever page it lies and however often its tile is made again; no other does.
TEST_F(AlbumListTest, TheTileOfTheAlbumThatPlaysCarriesThePlayMarker) {
    MakeAlbums(13);
    const std::string Song = MakeSong(Root.At("Artist/" + AlbumName(0) + "/Song.mp3"), 30);
    for (int I = 1; I < 13; ++I)
        QFile::copy(QString::fromStdString(Song),
                    QString::fromStdString(Root.At("Artist/" + AlbumName(I) + "/Song.mp3")));
    Open();
    const auto Marked = [] {
        std::vector<std::pair<int, TListMarker>> Found;
        for (int I = 0; I < frmAlbumList->CoverCount(); ++I)
            if (frmAlbumList->Cover(I)->PlayMarker() != TListMarker::None)
                Found.emplace_back(I, frmAlbumList->Cover(I)->PlayMarker());
        return Found;
    };
    EXPECT_TRUE(Marked().empty());
    // Album 08, on the second page.
    frmAlbumList->ShowPage(1);
    Press(Qt::Key_Right);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    ASSERT_TRUE(WaitFor([] { return frmTunlaMainForm->GetPlayer()->HasFile(); }));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    using TMarks = std::vector<std::pair<int, TListMarker>>;
    EXPECT_EQ(Marked(), TMarks({{7, TListMarker::Playing}}));
    EXPECT_TRUE(frmAlbumList->Cover(7)->GetPlayMark()->isVisible());
    PressKey(Qt::Key_MediaPause);
    ASSERT_TRUE(WaitFor([] { return frmTunlaMainForm->GetPlayer()->Paused(); }));
    EXPECT_TRUE(WaitFor([&] { return Marked() == TMarks({{7, TListMarker::Paused}}); }));
    // Far pages drop their tiles; made again, the tile is marked again.
    frmAlbumList->ShowPage(0);
    frmAlbumList->ShowPage(2);
    frmAlbumList->ShowPage(0);
    frmAlbumList->ShowPage(1);
    EXPECT_EQ(Marked(), TMarks({{7, TListMarker::Paused}}));
    PressKey(Qt::Key_MediaStop);
    EXPECT_TRUE(WaitFor([&] { return Marked().empty(); }));
    EXPECT_TRUE(Errors.Texts.empty());
}

// The number keys and typed text turn to the page of the album they go to and select its tile;
// Left and Right stay the moves among the tiles, whatever the settings say.
TEST_F(AlbumListTest, JumpsTurnToThePageOfTheAlbum) {
    for (const char* Name :
         {"Abbey Road", "Blue", "Clouds", "Dusk", "Echoes", "Fables", "Gold", "Harvest", "Islands",
          "Jazz", "Kites", "Lanterns", "Meddle", "Nebraska"})
        Root.MakeDir(std::string("Artist/") + Name);
    Open(Root, "\"LetterJump\"=dword:00000001\n");
    const auto Shows = [](int Index) {
        EXPECT_EQ(frmAlbumList->GetPage(), Index / TfrmAlbumList::CoversPerPage);
        ExpectSelected(frmAlbumList->Cover(Index));
        EXPECT_EQ(frmAlbumList->GetAlbumName()->text(),
                  QString::fromStdString(frmAlbumList->Cover(Index)->FAlbum->FName));
    };
    Press(Qt::Key_5);
    Shows(9);
    ASSERT_NE(frmAlbumList->JumpBadge(), nullptr);
    EXPECT_TRUE(frmAlbumList->JumpBadge()->IsShown());
    EXPECT_EQ(frmAlbumList->JumpBadge()->Text(), "J");
    // Over the tiles, on a layer above them.
    const QWidget* Layer = frmAlbumList->JumpBadge()->Surface();
    EXPECT_EQ(Layer->geometry(), TfrmAlbumList::TileArea());
    EXPECT_TRUE(Layer->isVisible());
    EXPECT_EQ(frmAlbumList->JumpBadge()->Geometry().center(), Layer->rect().center());
    Press(Qt::Key_5);
    Shows(10);
    Press(Qt::Key_Left);
    Shows(9);
    EXPECT_FALSE(frmAlbumList->JumpBadge()->IsShown());
    EXPECT_FALSE(Layer->isVisible()) << "nothing lies over the tiles without a badge";
    Press(Qt::Key_6);
    Shows(12);
    EXPECT_FALSE(frmAlbumList->GetNext()->isVisible());
    Press(Qt::Key_0);
    Shows(0);
    Press(Qt::Key_H);
    Shows(7);
    EXPECT_FALSE(frmPlayAlbum->isVisible()) << "no jump opens an album";
}
