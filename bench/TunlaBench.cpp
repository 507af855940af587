// tunla-bench: every benchmark of the program, each beside its reference in the same run.
// Figures go to stdout as "name: value"; everything else goes to stderr.
#include "BareMpv.h"
#include "BenchSupport.h"
#include "FirstKeyBench.h"
#include "GridBench.h"
#include "GridManyBench.h"
#include "LetterJumpBench.h"
#include "PictureViewBench.h"
#include "PlayStartHeardBench.h"
#include "PlayingBench.h"
#include "ScreenSaverBench.h"
#include "ServerBench.h"
#include "SlowShareBench.h"
#include "StartupCostBench.h"
#include "StateWriteBench.h"
#include "TestSupport.h"
#include "VideoBench.h"

#include "platform/pictures/Picture.h"
#include "platform/system/FolderListing.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <cstdio>
#include <mpv/client.h>
#include <stdexcept>
#include <tuple>

namespace {

constexpr int ArtistCount = 20000; // in the music root, the big artist among them
constexpr int AlbumCount = 60;     // of the big artist, each with a 1500 x 1500 cover
constexpr int CoverSide = 1500;
constexpr int SongCount = 6; // in the big artist's first album
constexpr double SongSeconds = 0.5;
const std::string BigArtist = "Big Artist";

/// The music root and the program's settings, made for this run.
struct TBenchData {
    TTempDir Dir;
    std::string Root;
    std::string Config;
    std::vector<std::string> Songs;

    TBenchData() {
        Root = Dir.MakeDir("music");
        for (int I = 1; I < ArtistCount; ++I)
            QDir().mkdir(QString::fromStdString(Root + "/Artist " + std::to_string(I)));
        // A handful of distinct pictures is enough: every decode costs the same.
        std::vector<std::string> Covers;
        for (unsigned Seed = 0; Seed < 6; ++Seed)
            Covers.push_back(CoverJpegBytes(CoverSide, CoverSide, Seed));
        for (int I = 1; I <= AlbumCount; ++I)
            Dir.WriteFile("music/" + BigArtist + "/Album " + std::to_string(I) + "/Folder.jpg",
                          Covers[static_cast<size_t>(I) % Covers.size()]);
        const std::string First = Dir.At("music/" + BigArtist + "/Album 1/Song 1.mp3");
        MakeSong(First, SongSeconds);
        Songs.push_back(First);
        for (int I = 2; I <= SongCount; ++I) {
            const std::string Name =
                Dir.At("music/" + BigArtist + "/Album 1/Song " + std::to_string(I) + ".mp3");
            QFile::copy(QString::fromStdString(First), QString::fromStdString(Name));
            Songs.push_back(Name);
        }
        Config = Dir.At("config");
        Dir.WriteFile("config/tunla/tunla.reg",
                      "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"MusicRoot\"=\"" + Root + "\"\n");
        Dir.WriteFile("config/tunla/mpv.conf", "ao=null\n");
    }
};

/// Sits in the player's play-state slot in front of the main screen's relay and notes every
/// change with the time it came.
struct TPlayProbe {
    TEvent<int, int> Relay;
    std::vector<std::tuple<double, int, int>> Changes;
    std::vector<double> RelayMs; // how long the relay took after each song's end

    void Changed(QObject* Sender, int OldState, int NewState) {
        const double At = NowMs();
        Changes.emplace_back(At, OldState, NewState);
        if (Relay)
            Relay(Sender, OldState, NewState);
        if (OldState == 2 && NewState == 0)
            RelayMs.push_back(NowMs() - At);
    }
    int CountOf(int OldState, int NewState) const {
        int N = 0;
        for (const auto& [At, O, N2] : Changes)
            N += O == OldState && N2 == NewState;
        return N;
    }
    double LastOf(int OldState, int NewState) const {
        for (auto It = Changes.rbegin(); It != Changes.rend(); ++It)
            if (std::get<1>(*It) == OldState && std::get<2>(*It) == NewState)
                return std::get<0>(*It);
        return -1;
    }
};

void Check(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(What);
}

/// A key press and release sent to the focused widget, as a keyboard would deliver it.
void PressKey(Qt::Key Key) {
    QWidget* Target = QApplication::focusWidget();
    Check(Target != nullptr, "no widget has the focus");
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Press);
    if (QWidget* Now = QApplication::focusWidget()) {
        QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier);
        QCoreApplication::sendEvent(Now, &Release);
    }
}

void MustBeActive(QWidget* Window) {
    Check(WaitActive(Window), "a screen did not become active");
}

TArtistItem* FindArtist(const std::string& Name) {
    TMusicLibrary* Library = frmTunlaMainForm->FLibrary.get();
    for (int I = 0; I < Library->GetCount(); ++I)
        if (Library->GetItem(I)->FName == Name)
            return Library->GetItem(I);
    throw std::runtime_error("no artist " + Name);
}

void ArtistListBench(const TBenchData& Data) {
    std::vector<double> Bind, Floor;
    for (int Rep = 0; Rep < 8; ++Rep) {
        double Start = NowMs();
        size_t Entries = 0;
        {
            TFolderListing Listing(Data.Root);
            while (Listing.ReadEntry())
                ++Entries;
        }
        const double FloorMs = NowMs() - Start;
        Check(Entries == ArtistCount, "the music root lists the wrong number of artists");

        Start = NowMs();
        frmArtistList->SetLibrary(frmTunlaMainForm->FLibrary.get());
        const double BindMs = NowMs() - Start;
        QCoreApplication::processEvents();
        if (Rep == 0)
            continue; // warm-up
        Floor.push_back(FloorMs);
        Bind.push_back(BindMs);
    }
    std::fprintf(stderr, "artist list: bind %.2f ms, listing %.2f ms (%d artists)\n", Median(Bind),
                 Median(Floor), ArtistCount);
    PrintFigure("artist-list-cost-vs-floor", Median(Bind) / Median(Floor));
}

bool GridIdle() {
    return !frmAlbumList->CoversLoading();
}

void BindAndPaintGrid(TArtistItem* Artist) {
    frmAlbumList->Show();
    frmAlbumList->SetArtist(Artist);
    (void)frmAlbumList->grab();
}

void GridBench(TArtistItem* Artist) {
    std::vector<std::string> Covers;
    for (int I = 0; I < Artist->GetCount(); ++I)
        Covers.push_back(Artist->GetItem(I)->GetCoverFileName());
    Check(Covers.size() == AlbumCount, "the big artist has the wrong number of albums");

    // The program: bind, paint, and the six covers on view read and decoded on other threads,
    // up to the moment they show.
    const auto PageShown = [] {
        for (int I = 0; I < TfrmAlbumList::CoversPerPage; ++I)
            if (frmAlbumList->Cover(I)->FImage->Bitmap().isNull())
                return false;
        return true;
    };
    const auto Program = [&] {
        const double Start = NowMs();
        BindAndPaintGrid(Artist);
        Check(WaitUntil(PageShown, 10000), "the grid's first page did not show its covers");
        return NowMs() - Start;
    };
    // The naive design: the same bind, then every cover decoded at its full size.
    const auto FullDecode = [&] {
        const double Start = NowMs();
        BindAndPaintGrid(Artist);
        for (const std::string& Cover : Covers)
            (void)LoadPicture(Cover, QSize(CoverSide, CoverSide), TFit::None);
        return NowMs() - Start;
    };
    // The floor: the six files on view read and decoded at the tile's size, one after another.
    std::vector<double> ReadMs;
    size_t ReadBytes = 0;
    const auto Floor = [&] {
        const double Start = NowMs();
        std::vector<std::vector<unsigned char>> Bytes;
        for (size_t I = 0; I < TfrmAlbumList::CoversPerPage; ++I)
            Bytes.push_back(ReadPictureFile(Covers[I]));
        ReadMs.push_back(NowMs() - Start);
        ReadBytes = 0;
        for (const auto& B : Bytes)
            ReadBytes += B.size();
        for (size_t I = 0; I < TfrmAlbumList::CoversPerPage; ++I)
            (void)DecodePicture(Covers[I], Bytes[I].data(), Bytes[I].size(), QSize(150, 150),
                                TFit::Stretch);
        return NowMs() - Start;
    };

    const std::function<double()> Runs[] = {Program, FullDecode, Floor};
    std::vector<double> Samples[3];
    for (int Rep = 0; Rep < 7; ++Rep) {
        // Each goes first in turn, so that none always finds the allocator as another left it.
        for (int K = 0; K < 3; ++K) {
            const int Which = (K + Rep) % 3;
            const double Ms = Runs[Which]();
            QCoreApplication::processEvents();
            if (Rep > 0) // the first round warms the page cache
                Samples[Which].push_back(Ms);
        }
    }
    const double BindMs = Median(Samples[0]), FullMs = Median(Samples[1]),
                 FloorMs = Median(Samples[2]);
    std::fprintf(stderr,
                 "grid: bind to the first page's covers shown %.2f ms, with every cover decoded "
                 "in full %.2f ms, six files read + decoded at the tile's size %.2f ms (%d "
                 "albums; reading the %.1f MB of those covers alone %.2f ms)\n",
                 BindMs, FullMs, FloorMs, AlbumCount, static_cast<double>(ReadBytes) / 1e6,
                 Median(ReadMs));
    PrintFigure("grid-bind-speedup-vs-full-decode", FullMs / BindMs);
    PrintFigure("grid-bind-cost-vs-floor", BindMs / FloorMs);
}

void PageTurnBench(TArtistItem* Artist) {
    std::vector<double> Counts;
    for (int Rep = 0; Rep < 3; ++Rep) {
        BindAndPaintGrid(Artist);
        Check(WaitUntil(GridIdle, 10000), "the grid did not finish decoding its covers");
        MustBeActive(frmAlbumList);
        // Right three times from the first tile reaches ">>".
        for (int I = 0; I < 3; ++I)
            PressKey(Qt::Key_Right);
        Check(QApplication::focusWidget() == frmAlbumList->GetNext(), "\">>\" is not focused");
        // A tile of the page turned to that had no picture before the turn, or another after
        // it, was decoded for the turn.
        std::vector<qint64> Before;
        for (int I = 6; I < 12; ++I)
            Before.push_back(frmAlbumList->Cover(I)->FImage->Bitmap().cacheKey());
        PressKey(Qt::Key_Return);
        (void)frmAlbumList->grab();
        Check(frmAlbumList->GetPage() == 1, "the page did not turn");
        int Decoded = 0;
        for (int I = 6; I < 12; ++I) {
            const QImage& Shown = frmAlbumList->Cover(I)->FImage->Bitmap();
            Decoded += Shown.isNull() || Shown.cacheKey() != Before[static_cast<size_t>(I - 6)];
        }
        Counts.push_back(Decoded);
    }
    PrintFigure("page-turn-decodes", Median(Counts));
}

bool PlayerStopped() {
    return frmTunlaMainForm->GetPlayer()->PlayState() == 0;
}

/// Waits for the program's song to end, then for mpv to play out what its buffers still hold:
/// mpv's core is busy with that after the end of a file, and a file given to it meanwhile waits.
void WaitPlayerIdle() {
    Check(WaitUntil(PlayerStopped, 5000), "the player did not stop");
    (void)frmTunlaMainForm->GetPlayer()->MpvProperty("idle-active");
}

void SongGapBench(const TBenchData& Data, TPlayProbe& Probe, TBareMpv& Mpv) {
    WaitPlayerIdle();
    MustBeActive(frmAlbumList);
    Check(QApplication::focusWidget() == frmAlbumList->Cover(0), "the first tile is not focused");
    Probe.Changes.clear();
    Probe.RelayMs.clear();
    PressKey(Qt::Key_Return);
    // The album plays on its own to its last song's end.
    Check(WaitUntil([&] { return Probe.CountOf(2, 0) >= SongCount; },
                    static_cast<int>(SongCount * (SongSeconds + 1) * 1000)),
          "the album did not play through");
    std::vector<double> Gaps;
    for (size_t I = 0; I + 1 < Probe.Changes.size(); ++I) {
        const auto& [EndAt, EndOld, EndNew] = Probe.Changes[I];
        const auto& [StartAt, StartOld, StartNew] = Probe.Changes[I + 1];
        if (EndOld == 2 && EndNew == 0 && StartOld == 0 && StartNew == 2)
            Gaps.push_back(StartAt - EndAt);
    }
    Check(Gaps.size() == SongCount - 1, "the album's songs did not follow one another");
    // The last song's end plays nothing, so it does not count.
    Probe.RelayMs.pop_back();
    MustBeActive(frmPlayAlbum);
    PressKey(Qt::Key_Escape);

    std::vector<double> MpvGaps, MpvBusy;
    for (int Rep = 0; Rep < SongCount - 1; ++Rep) {
        Mpv.Sync();
        Mpv.LoadFile(Data.Songs[static_cast<size_t>(Rep)], "replace");
        Mpv.LoadFile(Data.Songs[static_cast<size_t>(Rep) + 1], "append");
        const double Ended = Mpv.WaitForEvent(MPV_EVENT_END_FILE, 5000, MPV_END_FILE_REASON_EOF);
        const double Loaded = Mpv.WaitForEvent(MPV_EVENT_FILE_LOADED, 5000);
        Check(Ended >= 0 && Loaded >= 0, "bare mpv did not go on to the next song");
        MpvGaps.push_back(Loaded - Ended);
        Check(Mpv.WaitForEvent(MPV_EVENT_END_FILE, 5000, MPV_END_FILE_REASON_EOF) >= 0,
              "bare mpv did not play the second song to its end");
        // How long a file given right after the end of the playlist would wait.
        const double Start = NowMs();
        Mpv.Sync();
        MpvBusy.push_back(NowMs() - Start);
    }
    std::fprintf(stderr,
                 "song change: the key handler thread waited %.2f ms in the relay (PlayNext) "
                 "at each song's end; bare mpv is busy %.2f ms after the end of its playlist\n",
                 Median(Probe.RelayMs), Median(MpvBusy));
    PrintFigure("song-gap-ms", Median(Gaps));
    PrintFigure("song-gap-mpv-playlist-ms", Median(MpvGaps));
}

int Run(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication App(argc, argv);
    App.SetErrorBox([](const QString& Title, const QString& Text) {
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(Title), qPrintable(Text));
    });

    double Start = NowMs();
    const TBenchData Data;
    std::fprintf(stderr, "test data made in %.0f ms\n", NowMs() - Start);
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(Data.Config));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Data.Config));
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(Data.Config + "/state"));

    App.CreateForm(frmTunlaMainForm);
    App.CreateForm(frmAlbumList);
    App.CreateForm(frmPlayAlbum);
    App.CreateForm(frmArtistList);
    frmTunlaMainForm->Show();
    MustBeActive(frmTunlaMainForm);
    TPlayProbe Probe;
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    Probe.Relay = Player->OnPlayStateChange;
    Player->OnPlayStateChange = TEvent<int, int>(&Probe, &TPlayProbe::Changed);
    TBareMpv Mpv;

    ArtistListBench(Data);
    // The way the program gets there: the artist list on view, the grid shown over it.
    frmArtistList->SetLibrary(frmTunlaMainForm->FLibrary.get());
    frmArtistList->Show();
    TArtistItem* Artist = FindArtist(BigArtist);
    GridScaleBench();
    GridBench(Artist);
    PageTurnBench(Artist);
    StartupCostBench();
    StartupFillBench();
    FirstKeyBench();
    BindAndPaintGrid(Artist); // the song gaps start from the big artist's first tile
    SongGapBench(Data, Probe, Mpv);
    PlayStartHeardBench();
    ScreenSaverBench();
    SlowShareBench();
    ServerBench();
    GridTenThousandBench(); // binds the artist list to a library of its own for good
    LetterJumpBench();
    PlayingBench();
    StateWriteBench();
    PictureViewBench();
    VideoBench();

    Player->OnPlayStateChange = Probe.Relay;
    App.DestroyForms();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "tunla-bench: %s\n", E.what());
        return 1;
    }
}
