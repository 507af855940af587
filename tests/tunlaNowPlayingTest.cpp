#include "tunlaNowPlaying.h"

#include "TestSupport.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Songs made once: a long one that never ends while a test runs, and a short one that does.
struct TSongs {
    TTempDir Dir;
    std::string Long = MakeSong(Dir.At("long.mp3"), 30);
    std::string Short = MakeSong(Dir.At("short.mp3"), 2.2);
};

class PlayKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Songs = new TSongs; }
    static void TearDownTestSuite() {
        delete Songs;
        Songs = nullptr;
    }

    // "Artist/Album" of Count copies of Song, named "Song 1" ...; then the screens.
    void Start(int Count, const std::string& Song) {
        for (int I = 1; I <= Count; ++I)
            QFile::copy(QString::fromStdString(Song),
                        QString::fromStdString(FMusic.MakeDir("Artist/Album") + "/Song " +
                                               std::to_string(I) + ".mp3"));
        FScreens = std::make_unique<TScreens>(FMusic.Path());
        Player = frmTunlaMainForm->GetPlayer();
        Player->OnPlayStateChange = TEvent<int, int>(this, &PlayKeysTest::Report);
    }
    void Report(QObject* Sender, int Old, int New) {
        Reports.emplace_back(Old, New);
        frmTunlaMainForm->GetPlayback()->PlayerPlayStateChange(Sender, Old, New);
    }

    // MUSIC, the artist, the cover: the album screen plays its first song.
    void OpenAlbum() {
        ASSERT_TRUE(WalkToTheFirstAlbum());
        ASSERT_TRUE(WaitFor([&] { return Player->PlayState() == TMediaPlayer::psPlaying; }));
    }
    // The row of the file the player plays, -1 for none.
    int PlayingRow() const {
        for (int I = 0; I < frmPlayAlbum->FAlbum->GetCount(); ++I)
            if (Player->HasFile() &&
                frmPlayAlbum->FAlbum->GetItem(I)->FFileName == Player->FileName())
                return I;
        return -1;
    }

    static TSongs* Songs;
    TTempDir FMusic;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> FScreens;
    TMediaPlayer* Player = nullptr;
    std::vector<std::pair<int, int>> Reports;
};

TSongs* PlayKeysTest::Songs = nullptr;

// On the album screen: d/u Down/Up, e Enter; p play/pause, s stop, n next, b previous,
// f forward 10 s, r rewind 10 s; w waits until the song is past 3 s.
struct TKeyCase {
    const char* Name;
    const char* Script;
    int PlayingRow; // -1: nothing plays
    bool Paused;
    std::string Queued; // "" or the row that waits to follow, as "Song N"
};

class PlayKeysOnTheAlbumScreen : public PlayKeysTest,
                                 public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(PlayKeysOnTheAlbumScreen, ActOnTheSongAndTheRowsAsTheEndWould) {
    const TKeyCase& Case = GetParam();
    Start(4, Songs->Long);
    OpenAlbum();
    const std::map<char, int> Keys = {
        {'d', Qt::Key_Down},          {'u', Qt::Key_Up},           {'e', Qt::Key_Return},
        {'p', Qt::Key_MediaPlay},     {'s', Qt::Key_MediaStop},    {'n', Qt::Key_MediaNext},
        {'b', Qt::Key_MediaPrevious}, {'f', Qt::Key_AudioForward}, {'r', Qt::Key_AudioRewind}};
    for (const char* Step = Case.Script; *Step; ++Step) {
        if (*Step == 'w')
            ASSERT_TRUE(WaitFor([&] { return Player->Position() > 3.2; }, 8000));
        else
            PressKey(Keys.at(*Step));
        ASSERT_TRUE(WaitFor([] { return true; }, 50));
    }
    EXPECT_EQ(PlayingRow(), Case.PlayingRow);
    EXPECT_EQ(Player->Paused(), Case.Paused);
    const std::string Queued = Player->NextFileName();
    EXPECT_EQ(Queued.empty() ? std::string() : SongNamesOf(Queued).Title, Case.Queued);
    // No play key is an end, an Enter or an Escape.
    for (const auto& [Old, New] : Reports)
        EXPECT_FALSE(Old == 2 && New == 0);
    EXPECT_TRUE(frmPlayAlbum->isVisible());
    EXPECT_TRUE(Errors.Texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlayKeys, PlayKeysOnTheAlbumScreen,
    ::testing::Values(TKeyCase{"PauseAndResume", "pp", 0, false, "Song 2"},
                      TKeyCase{"Paused", "p", 0, true, "Song 2"},
                      TKeyCase{"StopLeavesNothingToFollow", "s", -1, false, ""},
                      TKeyCase{"NextAfterStopDoesNothing", "sn", -1, false, ""},
                      TKeyCase{"NextPlaysTheRowAfterTheSelectedOne", "ddn", 3, false, ""},
                      TKeyCase{"NextOnTheLastRowDoesNothing", "dddn", 0, false, ""},
                      TKeyCase{"PreviousPlaysTheRowBeforeThePlayingOne", "ddeb", 1, false,
                               "Song 3"},
                      TKeyCase{"PreviousOnTheFirstRowRestartsIt", "b", 0, false, "Song 2"},
                      TKeyCase{"PreviousLateRestartsTheSong", "dewb", 1, false, "Song 3"},
                      TKeyCase{"SeekKeysKeepTheSong", "ffr", 0, false, "Song 2"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PlayKeysTest, PausedKeepsThePositionAndSeekKeysMoveIt) {
    Start(2, Songs->Long);
    OpenAlbum();
    // Landed, not under way: while it seeks mpv gives the target as the position.
    int Landed = 0;
    const QObject Counting;
    QObject::connect(Player, &TMediaPlayer::Seeked, &Counting, [&] { ++Landed; });
    PressKey(Qt::Key_AudioForward);
    ASSERT_TRUE(WaitFor([&] { return Landed > 0 && Player->Position() >= 10; }));
    PressKey(Qt::Key_MediaTogglePlayPause);
    ASSERT_TRUE(WaitFor([&] { return Player->MpvProperty("pause") == "yes"; }));
    const double Held = Player->Position();
    ASSERT_TRUE(WaitFor([] { return false; }, 700) || true);
    EXPECT_NEAR(Player->Position(), Held, 0.05);
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Marker(), TListMarker::Paused);
    PressKey(Qt::Key_Pause);
    PressKey(Qt::Key_AudioRewind);
    ASSERT_TRUE(WaitFor([&] { return Player->Position() < Held - 5; }));
    EXPECT_FALSE(Player->Paused());
    EXPECT_TRUE(Errors.Texts.empty());
}

// After Escape the song plays on and nothing follows it; the keys still reach it from every
// screen, and none of them opens, closes or moves anything there.
TEST_F(PlayKeysTest, OnEveryOtherScreenTheKeysReachTheSongThatPlaysOn) {
    Start(3, Songs->Long);
    OpenAlbum();
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Return); // the second song
    ASSERT_TRUE(WaitFor([&] { return PlayingRow() == 1; }));
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    QWidget* Focused = QApplication::focusWidget();

    PressKey(Qt::Key_MediaTogglePlayPause);
    EXPECT_TRUE(Player->Paused());
    EXPECT_TRUE(frmAlbumList->GetNowPlayingBar()->Shown().Paused);
    PressKey(Qt::Key_MediaTogglePlayPause);
    EXPECT_FALSE(Player->Paused());
    // Nothing is in the slot: the end of the song would play nothing, so Next does nothing.
    PressKey(Qt::Key_MediaNext);
    EXPECT_EQ(PlayingRow(), 1);
    // Previous plays the row before, and nothing follows it either.
    PressKey(Qt::Key_MediaPrevious);
    EXPECT_EQ(PlayingRow(), 0);
    EXPECT_FALSE(frmTunlaMainForm->OnTrackFinished);
    EXPECT_EQ(Player->NextFileName(), "");
    EXPECT_FALSE(frmPlayAlbum->isVisible());
    EXPECT_EQ(TForm::ShowingStack().back(), frmAlbumList);
    EXPECT_EQ(QApplication::focusWidget(), Focused);

    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmArtistList));
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmTunlaMainForm));
    PressKey(Qt::Key_MediaStop);
    EXPECT_FALSE(Player->HasFile());
    EXPECT_FALSE(Application->Terminated());
    for (const auto& [Old, New] : Reports)
        EXPECT_FALSE(Old == 2 && New == 0);
    // With nothing playing a key that needs a song does nothing.
    for (int Key :
         {Qt::Key_MediaPlay, Qt::Key_MediaNext, Qt::Key_MediaPrevious, Qt::Key_AudioForward})
        PressKey(Key);
    EXPECT_FALSE(Player->HasFile());
    EXPECT_TRUE(frmTunlaMainForm->isVisible());
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayKeysTest, TheMarkerFollowsThePlayingSongNotTheSelection) {
    Start(3, Songs->Long);
    OpenAlbum();
    TListBox* List = frmPlayAlbum->GetSongList();
    EXPECT_EQ(List->MarkedIndex(), 0);
    EXPECT_EQ(List->Marker(), TListMarker::Playing);
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Down);
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(List->MarkedIndex(), 0);
    PressKey(Qt::Key_Up);
    PressKey(Qt::Key_Return);
    EXPECT_EQ(List->MarkedIndex(), 1);
    // The row's text stays the song's title.
    EXPECT_EQ(List->Items(1), "Song 2");
    PressKey(Qt::Key_MediaStop);
    EXPECT_EQ(List->MarkedIndex(), -1);
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayKeysTest, TheTimeRunsAndTheStripAfterEscapeGoesWhenTheSongEnds) {
    Start(1, Songs->Short);
    OpenAlbum();
    TNowPlayingBar* Time = frmPlayAlbum->GetTimeBar();
    EXPECT_TRUE(WaitFor([&] { return Time->Text() == "0:01 / 0:02"; }));
    EXPECT_FALSE(frmPlayAlbum->GetNowPlayingBar()->isVisible());
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    TNowPlayingBar* Strip = frmAlbumList->GetNowPlayingBar();
    EXPECT_TRUE(Strip->isVisible());
    EXPECT_TRUE(Strip->Text().startsWith(QStringLiteral("Song 1 \u2014 Artist  0:0")));
    EXPECT_EQ(Strip->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(Strip->geometry().top() >= 550 && Strip->geometry().bottom() < 600);
    EXPECT_TRUE(WaitFor([&] { return !Strip->isVisible(); }, 6000));
    EXPECT_EQ(QApplication::focusWidget(), frmAlbumList->Cover(0));
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(PlayKeysTest, VolumeKeysChangeThePlayersVolumeAndShowItOnTheTopScreen) {
    Start(1, Songs->Long);
    OpenAlbum();
    const int Before = Player->Volume();
    PressKey(Qt::Key_VolumeDown);
    PressKey(Qt::Key_VolumeDown);
    EXPECT_EQ(Player->Volume(), Before - 10);
    EXPECT_TRUE(WaitFor(
        [&] { return Player->MpvProperty("volume").rfind(std::to_string(Before - 10), 0) == 0; }));
    EXPECT_TRUE(frmPlayAlbum->GetVolumeOsd()->isVisible());
    EXPECT_EQ(frmPlayAlbum->GetVolumeOsd()->Text(), QString("Volume %1").arg(Before - 10));
    PressKey(Qt::Key_VolumeMute);
    EXPECT_TRUE(Player->Muted());
    EXPECT_EQ(frmPlayAlbum->GetVolumeOsd()->Text(), "Muted");
    PressKey(Qt::Key_VolumeUp);
    EXPECT_FALSE(Player->Muted());
    EXPECT_EQ(Player->Volume(), Before - 5);
    EXPECT_TRUE(WaitFor([&] { return !frmPlayAlbum->GetVolumeOsd()->isVisible(); }, 3000));
    EXPECT_TRUE(Errors.Texts.empty());
}

// With nothing played yet the volume keys start the player and act once it runs, each of them;
// mpv.conf sets the volume above the songs' own level, and the keys step up to the ceiling it
// gives, which the display and the bus show.
TEST_F(PlayKeysTest, VolumeKeysActBeforeAnySongUpToThePlayersMaximum) {
    FScreens = std::make_unique<TScreens>(SettingsFor(FMusic.Path()),
                                          "ao=null\nvolume=130\nvolume-max=150\n");
    Player = frmTunlaMainForm->GetPlayer();
    ASSERT_FALSE(Player->Started());
    const TVolumeOsd* Osd = frmTunlaMainForm->GetVolumeOsd();
    for (int Key : {Qt::Key_VolumeUp, Qt::Key_VolumeDown, Qt::Key_VolumeUp})
        PressKey(Key);
    ASSERT_TRUE(WaitFor([&] { return Osd->isVisible(); }));
    EXPECT_EQ(Player->Volume(), 135);
    EXPECT_TRUE(Osd->isVisible());
    EXPECT_EQ(Osd->Text(), "Volume 135");
    EXPECT_DOUBLE_EQ(Osd->Filled(), 0.9);
    for (int I = 0; I < 4; ++I)
        PressKey(Qt::Key_VolumeUp);
    EXPECT_EQ(Player->Volume(), 150);
    EXPECT_EQ(Osd->Text(), "Volume 150");
    EXPECT_DOUBLE_EQ(Osd->Filled(), 1.0);
    EXPECT_TRUE(WaitFor([&] { return Player->MpvProperty("volume") == "150.000000"; }));
    EXPECT_FALSE(Player->HasFile());
    EXPECT_DOUBLE_EQ(frmTunlaMainForm->GetPlayback()->MprisState().Volume, 1.5);
    EXPECT_DOUBLE_EQ(frmTunlaMainForm->GetPlayback()->MprisState().MaxVolume, 1.5);
    frmTunlaMainForm->GetPlayback()->MprisSetVolume(1.2);
    EXPECT_EQ(Player->Volume(), 120);
    EXPECT_TRUE(Errors.Texts.empty());
}

// The display lies where no control of any screen does, whatever the screen shows: the names,
// the lists, the tiles and page buttons, the time line and the strip.
TEST_F(PlayKeysTest, TheVolumeDisplayCoversNoControlOfAnyScreen) {
    for (int I = 1; I <= 7; ++I)
        QFile::copy(QString::fromStdString(Songs->Long),
                    QString::fromStdString(FMusic.MakeDir("Artist/Album " + std::to_string(I)) +
                                           "/Song.mp3"));
    FScreens = std::make_unique<TScreens>(FMusic.Path());
    Player = frmTunlaMainForm->GetPlayer();
    const auto ExpectClear = [](TfrmBase* Screen) {
        PressKey(Qt::Key_VolumeUp);
        const TVolumeOsd* Osd = Screen->GetVolumeOsd();
        ASSERT_TRUE(WaitFor([&] { return Osd->isVisible(); })); // the first starts the player
        for (QWidget* Control : Screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (Control == Osd || Control == Screen->GetBackImage() || !Control->isVisible())
                continue;
            EXPECT_FALSE(Control->geometry().intersects(Osd->geometry()))
                << Screen->metaObject()->className() << " " << Control->metaObject()->className()
                << " " << Control->objectName().toStdString();
        }
    };
    ExpectClear(frmTunlaMainForm);
    ASSERT_TRUE(WalkToTheFirstAlbum());
    ASSERT_TRUE(WaitFor([&] { return frmPlayAlbum->GetTimeBar()->isVisible(); }));
    ExpectClear(frmPlayAlbum);
    for (TfrmBase* Back :
         std::initializer_list<TfrmBase*>{frmAlbumList, frmArtistList, frmTunlaMainForm}) {
        PressKey(Qt::Key_Escape);
        ASSERT_TRUE(WaitActive(Back));
        EXPECT_TRUE(Back->GetNowPlayingBar()->isVisible());
        ExpectClear(Back);
    }
    EXPECT_TRUE(frmAlbumList->GetNext()->isVisibleTo(frmAlbumList));
    EXPECT_TRUE(Errors.Texts.empty());
}

// Counts the paints a widget gets.
struct TPaintCount : QObject {
    int Paints = 0;
    QRegion Last; // what the last paint covered
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Paints;
            Last = static_cast<QPaintEvent*>(Event)->region();
        }
        return false;
    }
};

// The screens under the album screen keep their strips up to date without drawing them, and
// draw them once they are on top again.
TEST_F(PlayKeysTest, CoveredScreensDrawTheirStripsOnlyOnceOnTop) {
    Start(1, Songs->Long);
    OpenAlbum();
    TNowPlayingBar* Strip = frmAlbumList->GetNowPlayingBar();
    ASSERT_TRUE(Strip->isVisible());
    TPaintCount Count;
    Strip->installEventFilter(&Count);
    const int Seconds = Player->PositionSeconds();
    ASSERT_TRUE(WaitFor([&] { return Strip->Shown().Position >= Seconds + 2; }));
    EXPECT_EQ(Count.Paints, 0);
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_TRUE(WaitFor([&] { return Count.Paints > 0; }));
    Strip->removeEventFilter(&Count);
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST(NowPlayingStrip, ACoveredStripDrawsTheChangeOnlyWhenRefreshed) {
    QWidget Screen;
    Screen.resize(800, 600);
    TNowPlayingBar Strip(&Screen, TNowPlayingBar::nbSong);
    Strip.setGeometry(16, 556, 768, 36);
    TNowPlaying Now;
    Now.Active = true;
    Now.Artist = QStringLiteral("Artist");
    Now.Title = QStringLiteral("Song");
    Strip.Show(Now);
    Screen.show();
    ASSERT_TRUE(WaitFor([&] { return Strip.isVisible(); }));
    QCoreApplication::processEvents();
    TPaintCount Count;
    Strip.installEventFilter(&Count);
    Now.Position = 1;
    Strip.Show(Now, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count.Paints, 0);
    EXPECT_EQ(Strip.Text(), QStringLiteral("Song \u2014 Artist  0:01"));
    Strip.Refresh();
    EXPECT_TRUE(WaitFor([&] { return Count.Paints == 1; }));
    // Nothing new: a second refresh draws nothing.
    Strip.Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(Count.Paints, 1);
    Strip.removeEventFilter(&Count);
}

// A strip repaints only its time as the seconds go by; what the screen shows must be what a
// strip drawn whole shows, over a picture behind it, at every step: a second, a jump, a time that
// grows a digit, a pause, the modes beside it.
TEST(NowPlayingStrip, DrawnASecondAtATimeItShowsWhatItShowsDrawnWhole) {
    // A picture of no two columns alike, drawn the same whatever part of it is repainted.
    QImage Picture(800, 600, QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Picture.setPixel(X, Y, qRgb(X * 7 % 256, Y * 13 % 256, (X * Y) % 256));
    for (const auto Kind : {TNowPlayingBar::nbSong, TNowPlayingBar::nbTime}) {
        SCOPED_TRACE(Kind == TNowPlayingBar::nbSong ? "the strip" : "the album screen's time");
        QWidget Screen;
        Screen.resize(800, 600);
        QPalette Colors = Screen.palette();
        Colors.setBrush(QPalette::Window, QBrush(Picture));
        Screen.setPalette(Colors);
        Screen.setAutoFillBackground(true);
        TNowPlayingBar Strip(&Screen, Kind);
        Strip.setGeometry(16, 550, 768, 36);
        TNowPlaying Now;
        Now.Active = true;
        Now.Artist = QStringLiteral("Artist");
        Now.Title = QStringLiteral("Song");
        Now.Duration = 3600;
        Now.Position = 5;
        Strip.Show(Now);
        Screen.show();
        ASSERT_TRUE(
            WaitFor([&] { return Screen.windowHandle() && Screen.windowHandle()->isExposed(); }));
        TPaintCount Count;
        Strip.installEventFilter(&Count);
        const auto OnScreen = [&] {
            return Screen.screen()
                ->grabWindow(Screen.winId())
                .toImage()
                .copy(Strip.geometry())
                .convertToFormat(QImage::Format_RGB32);
        };
        enum { Whole, Partly };
        const struct {
            int Position;
            bool Paused, Shuffle;
            int Drawn;
            const char* Sleep = "";
        } Steps[] = {{6, false, false, Partly},
                     {7, false, false, Partly},
                     {59, false, false, Partly},
                     {599, false, false, Partly},
                     {600, false, false, Partly},
                     {601, true, false, Whole},
                     {602, true, false, Partly},
                     {602, true, true, Whole},
                     {603, true, true, Whole},
                     {999, true, false, Whole},
                     {1000, true, false, Partly},
                     {1001, true, false, Whole, "9 min"},
                     {1002, true, false, Partly, "9 min"},
                     {1003, true, false, Whole}};
        for (const auto& Step : Steps) {
            SCOPED_TRACE(Step.Position);
            Now.Position = Step.Position;
            Now.Paused = Step.Paused;
            Now.Shuffle = Step.Shuffle;
            Now.Sleep = QString::fromUtf8(Step.Sleep);
            const int Before = Count.Paints;
            Strip.Show(Now);
            ASSERT_TRUE(WaitFor([&] { return Count.Paints > Before; }));
            EXPECT_EQ(Count.Last == QRegion(Strip.rect()), Step.Drawn == Whole);
            const QImage Shown = OnScreen();
            Strip.repaint();
            EXPECT_EQ(Shown, OnScreen());
        }
        Strip.removeEventFilter(&Count);
    }
}

// What follows and the sleep mark are pieces of their own: the mark at the strip's right end,
// kept while set even with nothing playing; "Next:" between the song and its time, staying while
// a mode key's note stands in the place of the modes. The time bar can carry the mark and has no
// line of its own.
TEST(NowPlayingStrip, NextAndTheSleepMarkArePiecesOfTheirOwn) {
    QWidget Screen;
    Screen.resize(800, 600);
    TNowPlayingBar Strip(&Screen, TNowPlayingBar::nbSong);
    Strip.setGeometry(16, 556, 768, 36);
    TNowPlayingBar Time(&Screen, TNowPlayingBar::nbTime);
    Time.setGeometry(336, 548, 441, 30);
    Screen.show();
    ASSERT_TRUE(WaitFor([&] { return Screen.isVisible(); }));
    TNowPlaying Now;
    Now.Active = true;
    Now.Artist = QStringLiteral("Artist");
    Now.Title = QString(80, QLatin1Char('x'));
    Now.Duration = 100;
    Now.Position = 95;
    Now.Next = QString::fromUtf8("Next: Artist \u2014 Album");
    Now.Sleep = QStringLiteral("15 min");
    for (TNowPlayingBar* Bar : {&Strip, &Time})
        Bar->Show(Now);
    const TNextLine* Next = Strip.GetNextLine();
    ASSERT_NE(Next, nullptr);
    EXPECT_TRUE(Next->isVisible());
    EXPECT_EQ(Next->Text(), Now.Next);
    EXPECT_GE(Next->width(), Next->TextWidth());
    // Left of the time ("1:35 / 1:40"), right of the song's start.
    const int TimeWidth = Strip.fontMetrics().horizontalAdvance(QStringLiteral("1:40 / 1:40"));
    for (const TNowPlayingBar* Bar : {&Strip, &Time}) {
        const TSleepMark* Mark = Bar->GetSleepMark();
        EXPECT_TRUE(Mark->isVisible());
        EXPECT_EQ(Mark->Mark(), QStringLiteral("15 min"));
        EXPECT_LE(Mark->geometry().right(), Bar->width());
        EXPECT_GT(Mark->geometry().left(), Bar->width() - 120);
    }
    EXPECT_LT(Next->geometry().right(), Strip.GetSleepMark()->geometry().left() - TimeWidth);
    EXPECT_GT(Next->x(), Strip.height());
    EXPECT_EQ(Time.GetNextLine(), nullptr);

    Strip.ShowModeNote(QStringLiteral("Shuffle on"));
    EXPECT_TRUE(Next->isVisible());
    // Nothing plays: the mark stays, alone.
    TNowPlaying Idle;
    Idle.Sleep = QStringLiteral("song");
    for (TNowPlayingBar* Bar : {&Strip, &Time})
        Bar->Show(Idle);
    for (const TNowPlayingBar* Bar : {&Strip, &Time}) {
        EXPECT_TRUE(Bar->isVisible());
        EXPECT_EQ(Bar->GetSleepMark()->Mark(), QStringLiteral("song"));
    }
    EXPECT_FALSE(Next->isVisible());
    for (TNowPlayingBar* Bar : {&Strip, &Time})
        Bar->Show(TNowPlaying());
    EXPECT_FALSE(Time.isVisible());
    EXPECT_FALSE(Time.GetSleepMark()->isVisible());
}

// The bar spans 0 .. the player's maximum, so a level above 100 stays on it; muted, the level
// stays on it too, dimmed, and so does its number.
TEST(VolumeDisplay, TheBarHoldsEveryLevelUpToTheMaximum) {
    QWidget Screen;
    Screen.resize(800, 600);
    TVolumeOsd Osd(&Screen);
    Osd.setGeometry(TVolumeOsd::Left, TVolumeOsd::Top, TVolumeOsd::Width, TVolumeOsd::Height);
    const struct {
        int Volume, Max;
        bool Muted;
        double Filled;
    } Cases[] = {{50, 100, false, 0.5},         {100, 100, false, 1.0}, {130, 130, false, 1.0},
                 {75, 150, false, 0.5},         {150, 150, false, 1.0}, {160, 150, false, 1.0},
                 {130, 150, true, 130.0 / 150}, {0, 100, false, 0.0}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Volume) + " of " + std::to_string(Case.Max) +
                     (Case.Muted ? " muted" : ""));
        Osd.Show(Case.Volume, Case.Max, Case.Muted);
        EXPECT_DOUBLE_EQ(Osd.Filled(), Case.Filled);
        EXPECT_EQ(Osd.Level(), std::min(Case.Volume, Case.Max));
        EXPECT_EQ(Osd.Text(),
                  Case.Muted ? QString("Muted") : QString("Volume %1").arg(Case.Volume));
        // The bar, a row through its middle: white where it is filled, dimmed while muted, and
        // at least 8 pixels thick (the rows above and below it as filled as its middle).
        const QImage Shown = Osd.grab().toImage();
        const int Middle = Shown.height() - 13;
        int White = 0, Filled = 0, Last = -1;
        for (int X = 12; X < Shown.width() - 12; ++X) {
            const QRgb Pixel = Shown.pixel(X, Middle);
            if (Pixel == qRgb(255, 255, 255))
                ++White;
            if (qGray(Pixel) > 120 && Pixel == Shown.pixel(X, Middle - 4) &&
                Pixel == Shown.pixel(X, Middle + 4)) {
                ++Filled;
                Last = X;
            }
        }
        const int Track = Shown.width() - 24;
        EXPECT_NEAR(Filled, Track * Case.Filled, 4);
        EXPECT_NEAR(White, Case.Muted ? 0 : Track * Case.Filled, 4);
        EXPECT_LT(Last, Shown.width() - 12);
    }
}

// The strip's title comes first and keeps at least half of the strip, the artist has the rest
// when it is enough to name it, and whatever is cut ends in "…".
TEST(NowPlayingStrip, TheTitleComesFirstAndKeepsHalfTheStrip) {
    QWidget Screen;
    Screen.resize(800, 600);
    TNowPlayingBar Strip(&Screen, TNowPlayingBar::nbSong);
    Strip.setGeometry(16, 556, 768, 36);
    const QString Long = QStringLiteral("The Extraordinarily Long-Named Philharmonic Orchestra and "
                                        "Chorus of the Northern Provinces");
    const QString LongTitle = QStringLiteral("Allegro ma non troppo, un poco maestoso, the first "
                                             "movement of the Ninth Symphony in D minor");
    const QString Ellipsis(QChar(0x2026));
    const struct {
        QString Artist, Title;
        bool Shuffle;
        QString Starts; // what the line starts with
        bool ArtistNamed;
    } Cases[] = {
        {QStringLiteral("Artist"), QStringLiteral("Song"), false,
         QStringLiteral("Song \u2014 Artist  0:05"), true},
        {Long, QStringLiteral("Scherzo"), true,
         QStringLiteral("Scherzo \u2014 The Extraordinarily"), true},
        {Long, LongTitle, false, QStringLiteral("Allegro ma non troppo, un poco maestoso"), true},
        {Long, LongTitle, true, QStringLiteral("Allegro ma non troppo, un poco maestoso"), true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Title.toStdString());
        TNowPlaying Now;
        Now.Active = true;
        Now.Artist = Case.Artist;
        Now.Title = Case.Title;
        Now.Position = 5;
        Now.Shuffle = Case.Shuffle;
        Strip.Show(Now);
        const QString Text = Strip.Text();
        EXPECT_TRUE(Text.startsWith(Case.Starts)) << Text.toStdString();
        EXPECT_EQ(Text.contains(QStringLiteral(" \u2014 ")), Case.ArtistNamed)
            << Text.toStdString();
        EXPECT_TRUE(Text.endsWith(QStringLiteral("0:05")));
        EXPECT_EQ(Text.contains(QStringLiteral("Shuffle")), Case.Shuffle);
        // The title's part of the line: all of it, or about half of the strip at least (its
        // half, less the end of the word cut).
        const QString Title = Text.section(QStringLiteral(" \u2014 "), 0, 0).section("  ", 0, 0);
        const int Width = Strip.fontMetrics().horizontalAdvance(Title);
        if (Title != Case.Title) {
            EXPECT_TRUE(Title.endsWith(Ellipsis)) << Title.toStdString();
            EXPECT_GE(Width, Strip.width() * 2 / 5);
        }
    }
}

// The note takes lines of its own within its place, the name of a song that cannot be played
// whole as long as the lines hold it; beyond, its last line ends in "…".
TEST(PlayNote, KeepsTheSongsNameWholeAsFarAsItsLinesGo) {
    QWidget Screen;
    Screen.resize(800, 600);
    // As long as a line across the screen holds.
    const QString Name =
        QStringLiteral("02 An Extremely Long Song Title That Goes On and On, Remastered");
    const QString Note = QStringLiteral("Cannot play \u201c") + Name + QStringLiteral("\u201d");
    const struct {
        QRect Place;
        QString Note;
        bool Whole;
    } Cases[] = {{QRect(16, 16, 224, 520), Note, true},
                 {QRect(16, 8, 304, 92), Note, true},
                 {QRect(16, 8, 304, 92), Note + Note, false},
                 {QRect(16, 16, 224, 520), QStringLiteral("Shuffle on"), true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Place.width());
        TPlayNote Shown(&Screen, Case.Place);
        Shown.Show(Case.Note, true);
        EXPECT_TRUE(Case.Place.contains(Shown.geometry()));
        EXPECT_EQ(Shown.Lines().join(QLatin1Char(' ')) == Case.Note, Case.Whole);
        for (const QString& Line : Shown.Lines())
            EXPECT_LE(Shown.fontMetrics().horizontalAdvance(Line), Shown.width());
        if (!Case.Whole) {
            EXPECT_TRUE(Shown.Lines().last().endsWith(QChar(0x2026)));
        }
        // Its white text on its backing: well above 4.5:1.
        const QImage Drawn = Shown.grab().toImage();
        EXPECT_GE(WorstContrast(Drawn, QRect(30, 6, Shown.width() - 36, Shown.height() - 12),
                                QRect(4, Shown.height() - 5, Shown.width() - 8, 3)),
                  7);
        Shown.Clear();
        EXPECT_FALSE(Shown.isVisible());
    }
}

// The block under the album screen's cover says in words what the song of the album does, and
// shows its time only once it sounds.
TEST(NowPlayingPanel, SaysWhatTheSongDoes) {
    QWidget Screen;
    Screen.resize(800, 600);
    TNowPlayingPanel Panel(&Screen);
    Panel.move(16, 412);
    TNowPlaying Now;
    Now.Active = true;
    Now.Title = QStringLiteral("Allegro ma non troppo, un poco maestoso, the first movement of the "
                               "Ninth Symphony in D minor");
    Now.Duration = 245;
    Now.Position = 3;
    const auto With = [&](bool Paused, bool Sounding, bool Resumable) {
        TNowPlaying Shown = Now;
        Shown.Paused = Paused;
        Shown.Sounding = Sounding;
        Shown.Resumable = Resumable;
        return Shown;
    };
    const struct {
        TNowPlaying Now;
        bool Own;
        QString State;
        bool Time;
    } Steps[] = {
        {With(false, false, false), true, QStringLiteral("Opening\u2026"), false},
        {With(false, true, false), true, QStringLiteral("Playing"), true},
        {With(true, true, false), true, QStringLiteral("Paused"), true},
        {With(true, false, true), true, QStringLiteral("Paused \u2014 \u25b6 to continue"), true},
        // Another album's song: this album's last one stopped.
        {With(false, true, false), false, QStringLiteral("Stopped"), false},
        {TNowPlaying(), true, QStringLiteral("Stopped"), false},
    };
    Screen.show();
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.State.toStdString());
        Panel.Show(Step.Now, Step.Own);
        EXPECT_TRUE(Panel.isVisible());
        EXPECT_EQ(Panel.StateText(), Step.State);
        EXPECT_EQ(Panel.TimeBar()->isVisible(), Step.Time);
        EXPECT_EQ(Panel.Playing(), Step.Own && Step.Now.Active);
        // The title on its two lines, cut at a word, each within the block.
        const QStringList Lines = Panel.TitleLines();
        ASSERT_EQ(Lines.size(), 2);
        EXPECT_TRUE(Lines[1].endsWith(QChar(0x2026)));
        QFont Large = Panel.font();
        Large.setPixelSize(28);
        for (const QString& Line : Lines)
            EXPECT_LE(QFontMetrics(Large).horizontalAdvance(Line), Panel.width());
    }
    // A new album: nothing of it has played, nothing shows.
    Panel.Reset();
    EXPECT_FALSE(Panel.isVisible());
    EXPECT_TRUE(Panel.StateText().isEmpty());
}

// A mode is named alike in the note of its key and beside the time, and the screens tell the
// notes of the mode keys from the others.
TEST(PlayModes, NotesAndTheModesUseTheSameWords) {
    const struct {
        bool Shuffle;
        TRepeat Repeat;
        bool ShuffleChanged;
        const char *Note, *Modes;
    } Cases[] = {{true, TRepeat::None, true, "Shuffle on", "Shuffle"},
                 {false, TRepeat::None, true, "Shuffle off", ""},
                 {false, TRepeat::Album, false, "Repeat album", "Repeat album"},
                 {true, TRepeat::One, false, "Repeat one", "Shuffle \u00b7 Repeat one"},
                 {true, TRepeat::None, false, "Repeat off", "Shuffle"}};
    for (const auto& Case : Cases) {
        const QString Note = PlayModeNote(Case.Shuffle, Case.Repeat, Case.ShuffleChanged);
        EXPECT_EQ(Note, QString::fromUtf8(Case.Note));
        EXPECT_EQ(PlayModesText(Case.Shuffle, Case.Repeat), QString::fromUtf8(Case.Modes));
        EXPECT_TRUE(IsPlayModeNote(Note));
    }
    EXPECT_FALSE(IsPlayModeNote(QStringLiteral("Cannot play \u201cShuffle on\u201d")));
}

TEST(PlayTime, Formats) {
    const struct {
        int Seconds;
        const char* Text;
    } Cases[] = {{0, "0:00"}, {83, "1:23"}, {245, "4:05"}, {3723, "1:02:03"}, {-4, "0:00"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(FormatPlayTime(Case.Seconds), Case.Text) << Case.Seconds;
}

TEST(SongNames, ComeFromThePath) {
    const struct {
        const char* Path;
        TSongNames Names;
    } Cases[] = {
        {"/music/Band/Live/01 Intro.mp3", {"Band", "Live", "01 Intro", "/music/Band/Live"}},
        {"Band/Live/x.WMA", {"Band", "Live", "x", "Band/Live"}},
        {"//Band/Live/.mp3", {"Band", "Live", "", "//Band/Live"}}};
    for (const auto& Case : Cases) {
        const TSongNames Names = SongNamesOf(Case.Path);
        EXPECT_EQ(Names.Artist, Case.Names.Artist) << Case.Path;
        EXPECT_EQ(Names.Album, Case.Names.Album) << Case.Path;
        EXPECT_EQ(Names.Title, Case.Names.Title) << Case.Path;
        EXPECT_EQ(Names.AlbumPath, Case.Names.AlbumPath) << Case.Path;
    }
}

} // namespace
