/*
 * Counts the requests a folder listing costs on a mounted test share, then times how fast the
 * program leaves a screen whose listing that share is holding up. SlowShareBench builds the tree
 * and the mount and hands them to two measurements: RequestsPerFolder reads the share's request
 * counter around listings made in this process, and KeyAnswer slows the share and drives the built
 * program under an X server. BackWhileListing is one round trip of the latter, starting and ending
 * on the main menu so that it can be repeated.
 */
#include "SlowShareBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "TestSupport.h"
#include "XServer.h"

#include "platform/system/Background.h"
#include "platform/system/FolderListing.h"
#include "uMusicLib.h"

#include <QObject>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {

constexpr int FolderEntries = 100;
constexpr int Folders = 7; // each listed once, its own look-up included
// Has to stay well above the 200 ms BackWhileListing pauses before its key, or the listing could
// be over when Escape goes out.
constexpr int SlowMs = 2500;

void RequestsPerFolder(const TTempDir& Source, const TSlowShare& Share) {
    TMusicLibrary Library(Share.Path());
    QObject Receiver;
    std::vector<double> Listing, Lookups;
    for (int I = 0; I < Library.GetCount(); ++I) {
        TArtistItem* Artist = Library.GetItem(I);
        // The way the screens list a folder: its reader on a worker.
        long Before = Share.Requests();
        const Background::TTicket Ticket = Background::Run(&Receiver, [Read = Artist->Reader()] {
            if (Read().Entries.size() != FolderEntries)
                throw std::runtime_error("the share listed the wrong number of entries");
            return Background::TAnswer([] {});
        });
        if (!Background::Finish(Ticket, 10000))
            throw std::runtime_error("a listing of the share did not end");
        // The counter keeps running from folder to folder, so a cost is a difference: 40 before
        // and 43 after would be 3. Finish has to come first, or requests still under way would be
        // missed.
        Listing.push_back(static_cast<double>(Share.Requests() - Before));
        // The reference: every entry looked up as well, as where a listing gives no types.
        Before = Share.Requests();
        {
            // The names come from the folder behind the mount, which costs the share nothing, so
            // the difference holds only the look-ups made through the mounted path.
            TFolderListing Names(Source.At(Artist->FName));
            while (Names.ReadEntry()) {
                struct stat Info {};
                (void)::stat(JoinPath(Artist->GetPath(), Names.GetEntry().Name).c_str(), &Info);
            }
        }
        Lookups.push_back(static_cast<double>(Share.Requests() - Before));
    }
    // Also catches a share that lists no folder, where the loop never ran and left no figures for
    // a median.
    if (Listing.size() != Folders)
        throw std::runtime_error("the share lists the wrong number of folders");
    std::fprintf(stderr,
                 "listing requests: %.0f for a folder of %d entries, %.0f to look each one up\n",
                 Median(Listing), FolderEntries, Median(Lookups));
    PrintFigure("listing-requests-per-folder", Median(Listing));
}

// Back on the artist list while the share holds its listing, to the main menu painted again.
double BackWhileListing(TXServer& X, TChild& Tunla) {
    const double GiveUp = NowMs() + 10000;
    while (!X.FocusIsOn("frmTunlaMainForm"))
        if (!Tunla.Drain(NowMs() + 0.5) || NowMs() > GiveUp)
            throw std::runtime_error("the main menu did not get the input focus");
    X.PressReturn();
    if (Tunla.WaitForLine({"qt.widgets.painting: Flushing QRegion", "name=\"frmArtistList\""},
                          NowMs() + 5000) < 0)
        throw std::runtime_error("MUSIC did not paint the waiting artist list");
    // A moment on the waiting screen, as a person reads it, before the key.
    Tunla.Drain(NowMs() + 200);
    // Taken before the key is sent, so its delivery counts towards the answer too.
    const double Key = NowMs();
    X.PressKey("Escape");
    const double Painted = Tunla.WaitForLine(
        {"qt.widgets.painting: Flushing QRegion", "name=\"frmTunlaMainForm\""}, Key + 5000);
    if (Painted < 0)
        throw std::runtime_error("Back on the waiting artist list did not paint the main menu");
    return Painted - Key;
}

void KeyAnswer(const TSlowShare& Share) {
    TTempDir Config;
    Config.WriteFile("tunla/tunla.reg", SettingsFor(Share.Path()));
    Config.WriteFile("tunla/mpv.conf", "ao=null\n");
    TXServer X;
    const TChildEnv Env = {{"XDG_CONFIG_DIRS", Config.Path()},
                           {"XDG_CONFIG_HOME", Config.Path()},
                           {"XDG_RUNTIME_DIR", Config.Path()},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"DISPLAY", X.Display()}};
    Share.Control(std::to_string(SlowMs));
    std::vector<double> Answers;
    {
        TChild Tunla(BuiltProgram("tunla"), Env);
        // One program serves all 12 rounds, since each leaves it on the main menu where the next
        // begins; 11 answers remain for the median.
        for (int Rep = 0; Rep < 12; ++Rep) {
            const double Ms = BackWhileListing(X, Tunla);
            if (Rep > 0) // warm-up
                Answers.push_back(Ms);
        }
    }
    Share.Control("0");
    std::fprintf(stderr,
                 "slow share: Back while the artists are read (%d ms a request) to the "
                 "main menu painted %.2f ms\n",
                 SlowMs, Median(Answers));
    PrintFigure("key-answer-during-slow-listing-ms", Median(Answers));
}

} // namespace

void SlowShareBench() {
    if (!BenchSelected("slow-share"))
        return;
    TTempDir Source;
    for (int F = 1; F <= Folders; ++F)
        for (int E = 1; E <= FolderEntries; ++E)
            Source.MakeDir("Artist " + std::to_string(F) + "/Album " + std::to_string(E));
    const TSlowShare Share(Source.Path());
    if (!Share.Mounted()) {
        std::fprintf(stderr, "slow share: skipped, %s\n", Share.SkipReason().c_str());
        return;
    }
    // Goes before KeyAnswer sets its delay: at 2500 ms a request, four requests in turn would use
    // up the 10 s Finish allows a listing.
    RequestsPerFolder(Source, Share);
    KeyAnswer(Share);
}
