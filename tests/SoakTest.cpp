#include "TestSupport.h"
#include "platform/player/MediaPlayer.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int SongCount = 500;

// mpv's default buffers (0.2 s of its own, 0.2 s of the null output's) hold a whole short song,
// so its start and its end would be reported together after the buffers drain. With small ones
// each song is reported started while it still plays, as a real song is, and the album takes
// some 80 s instead of 100; the songs still play in real time.
constexpr const char* SoakMpvConf = "ao=null\n"
                                    "audio-buffer=0.02\n"
                                    "ao-null-buffer=0.02\n";

// Under AddressSanitizer the heap is the sanitizer's own and freed memory waits in quarantine,
// so neither figure says anything there; LeakSanitizer watches for leaks in that build instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryMeasured = false;
#else
constexpr bool MemoryMeasured = true;
#endif
#else
constexpr bool MemoryMeasured = true;
#endif

// The player's reports as they reach the main screen's relay, each with what played then.
struct TReport {
    int Old, New;
    int Row;            // the album screen's selected row
    bool PlaysRowsSong; // a start: the file mpv was given is the selected row's song
};

class TProbe {
public:
    TProbe(TMediaPlayer* Player, TAlbumItem* Album)
        : FPlayer(Player), FAlbum(Album), FRelay(Player->OnPlayStateChange) {
        // Room for every report up front, so the probe's own memory stays put while the heap
        // is measured.
        Reports.reserve(2 * static_cast<size_t>(SongCount) + 16);
        Player->OnPlayStateChange = TEvent<int, int>(this, &TProbe::Report);
    }
    ~TProbe() { FPlayer->OnPlayStateChange = FRelay; }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    std::vector<TReport> Reports;

private:
    void Report(QObject* Sender, int Old, int New) {
        const int Row = frmPlayAlbum->GetSongList()->ItemIndex();
        // The playlist entry reported playing, not "path": mpv may already have finished a
        // short song and moved on to the one waiting behind it by the time the start is
        // drained; the entry stays in the playlist until the next song is queued.
        const bool PlaysRowsSong =
            New == TMediaPlayer::psPlaying && Row >= 0 && Row < FAlbum->GetCount() &&
            EntryFile(FPlayer->CurrentEntry()) == FAlbum->GetItem(Row)->FFileName;
        if (Reports.size() < Reports.capacity())
            Reports.push_back({Old, New, Row, PlaysRowsSong});
        FRelay(Sender, Old, New);
    }

    // One read of the whole playlist: mpv edits it meanwhile.
    std::string EntryFile(std::int64_t Entry) const {
        const QJsonArray List =
            QJsonDocument::fromJson(QByteArray::fromStdString(FPlayer->MpvProperty("playlist")))
                .array();
        for (const QJsonValue& Item : List)
            if (Item["id"].toInteger() == Entry)
                return Item["filename"].toString().toStdString();
        return {};
    }

    TMediaPlayer* FPlayer;
    TAlbumItem* FAlbum;
    TEvent<int, int> FRelay;
};

// Resident set size in KiB; -1 where the kernel does not say.
long ResidentKiB() {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::stol(Line.substr(6));
    return -1;
}

// What the program holds of the C library's heap, in KiB: in use in every malloc arena, and in
// blocks of their own mapping.
long HeapInUseKiB() {
    const struct mallinfo2 Info = mallinfo2();
    return static_cast<long>((Info.uordblks + Info.hblkhd) / 1024);
}

std::string SongName(int Number) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%03d Song.mp3", Number);
    return Name;
}

} // namespace

// A long album plays through from its first song to its last on its own: each song's end
// starts the next, none is skipped or played twice, and a run of hundreds of songs does not
// make the program grow.
TEST(Soak, AnAlbumOfFiveHundredSongsPlaysThroughInOrderWithFlatMemory) {
    TTempDir Music;
    const std::string Dir = Music.MakeDir("Artist/Album");
    {
        // One ffmpeg run: every song is a copy of the same short tone.
        TTempDir Scratch;
        QFile Song(QString::fromStdString(MakeSong(Scratch.At("song.mp3"), 0.15)));
        ASSERT_TRUE(Song.open(QIODevice::ReadOnly));
        const QByteArray Bytes = Song.readAll();
        for (int I = 1; I <= SongCount; ++I)
            Music.WriteFile("Artist/Album/" + SongName(I), Bytes.toStdString());
    }

    TErrorRecorder Errors;
    TScreens Screens(SettingsFor(Music.Path()), SoakMpvConf);
    TMusicLibrary* Library = frmTunlaMainForm->FLibrary.get();
    Library->Scan();
    ASSERT_EQ(Library->GetCount(), 1);
    TArtistItem* Artist = Library->GetItem(0);
    Artist->Scan();
    ASSERT_EQ(Artist->GetCount(), 1);
    TAlbumItem* Album = Artist->GetItem(0);
    ASSERT_EQ(Album->GetCount(), SongCount);
    for (int I = 0; I < SongCount; ++I)
        ASSERT_EQ(Album->GetItem(I)->FFileName, Dir + "/" + SongName(I + 1));

    TProbe Probe(frmTunlaMainForm->GetPlayer(), Album);
    frmPlayAlbum->Show();
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    frmPlayAlbum->SetAlbum(Album);

    // Each song gets its own bound, so a stall names the song instead of hanging the run.
    long ResidentAt100 = -1, HeapAt100 = -1;
    for (int I = 0; I < SongCount; ++I) {
        const size_t Started = 2 * static_cast<size_t>(I) + 1;
        ASSERT_TRUE(WaitFor([&] { return Probe.Reports.size() >= Started; }))
            << "song " << I << " did not start";
        ASSERT_TRUE(WaitFor([&] { return Probe.Reports.size() >= Started + 1; }))
            << "song " << I << " did not end";
        if (I == 99) {
            ResidentAt100 = ResidentKiB();
            HeapAt100 = HeapInUseKiB();
        }
    }
    const long ResidentAt500 = ResidentKiB(), HeapAt500 = HeapInUseKiB();
    // After the last song the selection stays on it and nothing starts: give a next song more
    // than a gap's time to show up.
    (void)WaitFor([&] { return Probe.Reports.size() > 2 * static_cast<size_t>(SongCount); }, 1000);

    ASSERT_EQ(Probe.Reports.size(), 2 * static_cast<size_t>(SongCount));
    for (int I = 0; I < SongCount; ++I) {
        const TReport& Start = Probe.Reports[2 * static_cast<size_t>(I)];
        const TReport& End = Probe.Reports[2 * static_cast<size_t>(I) + 1];
        ASSERT_EQ(Start.Old, 0) << "song " << I;
        ASSERT_EQ(Start.New, 2) << "song " << I;
        ASSERT_EQ(Start.Row, I) << "song " << I;
        ASSERT_TRUE(Start.PlaysRowsSong) << "song " << I;
        ASSERT_EQ(End.Old, 2) << "song " << I;
        ASSERT_EQ(End.New, 0) << "song " << I;
        ASSERT_EQ(End.Row, I) << "song " << I;
    }
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), SongCount - 1);
    // Most songs follow from the player's queue; one whose end came before the next was queued
    // is loaded anew, as before.
    const std::uint64_t Loads = frmTunlaMainForm->GetPlayer()->LoadCount();
    std::printf("[ soak     ] %llu of %d songs loaded anew, the rest followed from the queue\n",
                static_cast<unsigned long long>(Loads), SongCount);
    EXPECT_LT(Loads, static_cast<std::uint64_t>(SongCount) / 2);
    EXPECT_TRUE(Errors.Texts.empty());

    if (!MemoryMeasured)
        return;
    std::printf("[ soak     ] after song 100: VmRSS %ld KiB, heap in use %ld KiB; after song 500: "
                "VmRSS %ld KiB, heap in use %ld KiB\n",
                ResidentAt100, HeapAt100, ResidentAt500, HeapAt500);
    // Each song makes and frees mpv's demuxer, decoder, audio chain and playlist entry, and
    // moves the selection. Between songs 100 and 500 the heap in use grows by some 150 KiB,
    // and by almost nothing over the last hundred; 2 MiB still fails a leak of 5 KiB a song.
    EXPECT_LT(HeapAt500 - HeapAt100, 2 * 1024);
    // The resident size moves in steps of some 10 MiB: glibc opens a fresh malloc arena when
    // one of mpv's per-file threads starts while the last file's is still exiting, and that
    // arena fills once and is then reused. Up to three such steps were seen over the 400
    // songs; the bound catches what the heap does not see, such as threads or mappings left
    // behind a song at a time.
    ASSERT_GT(ResidentAt100, 0);
    EXPECT_LT(ResidentAt500 - ResidentAt100, 64 * 1024);
}
