#include "ScreenSaverBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int SaverSeconds = 3;
constexpr int MeasureMs = 10000;
constexpr int Rounds = 3;

/// A music root of one album (one long song and a large cover) and the settings naming it,
/// with the saver after SaverSeconds or never.
class TSaverSettings {
public:
    explicit TSaverSettings(bool Saver) {
        const std::string Root = FDir.MakeDir("music");
        FDir.MakeDir("music/Artist/Album");
        MakeSong(FDir.At("music/Artist/Album/01 Song.mp3"), 120);
        FDir.WriteFile("music/Artist/Album/Folder.jpg", CoverJpegBytes(1500, 1500, 1));
        FDir.WriteFile("config/tunla/tunla.reg", SettingsFor(Root) +
                                                     "\"ScreenSaverSeconds\"=dword:" +
                                                     (Saver ? "00000003" : "00000000") + "\n");
        FDir.WriteFile("config/tunla/mpv.conf", "ao=null\n");
    }
    TChildEnv Env(const TXServer& X) const {
        return {{"XDG_CONFIG_DIRS", FDir.At("config")},
                {"XDG_CONFIG_HOME", FDir.At("config")},
                {"XDG_STATE_HOME", FDir.At("state")},
                {"XDG_RUNTIME_DIR", FDir.Path()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DISPLAY", X.Display()}};
    }

private:
    TTempDir FDir;
};

/// The share of one core the program uses over MeasureMs once its song plays and, with the
/// saver, the saver is up.
double PlayingShare(TXServer& X, const TChildEnv& Env) {
    TChild Child(BuiltProgram("tunla"), Env);
    // Enter on MUSIC, the artist, the cover and the first song.
    for (const char* Screen :
         {"frmTunlaMainForm", "frmArtistList", "frmAlbumList", "frmPlayAlbum"}) {
        const double Until = NowMs() + 10000;
        while (!X.FocusIsOn(Screen))
            if (!Child.Drain(NowMs() + 20) || NowMs() > Until)
                throw std::runtime_error(std::string("the screen saver bench never reached ") +
                                         Screen);
        X.PressReturn();
    }
    // Well past the saver's seconds: the song plays and the saver, where set, is up.
    Child.Drain(NowMs() + SaverSeconds * 2000);
    const double Cpu = Child.CpuSeconds(), Start = NowMs();
    if (!Child.Drain(Start + MeasureMs))
        throw std::runtime_error("the program ended while the screen saver bench measured it");
    const double Used = Child.CpuSeconds() - Cpu;
    if (Cpu < 0 || Used < 0)
        throw std::runtime_error("no processor time for the program");
    return Used / ((NowMs() - Start) / 1000);
}

} // namespace

void ScreenSaverBench() {
    if (!BenchSelected("screen-saver"))
        return;
    TXServer X;
    const TSaverSettings Settings[] = {TSaverSettings(false), TSaverSettings(true)};
    std::vector<double> Share[2];
    for (int Round = 0; Round < Rounds; ++Round)
        for (int K = 0; K < 2; ++K) {
            const int Saver = (K + Round) % 2;
            Share[Saver].push_back(PlayingShare(X, Settings[Saver].Env(X)));
        }
    std::fprintf(stderr,
                 "screen saver: a song playing uses %.2f %% of one core on the album screen, "
                 "%.2f %% under the saver (Xvfb, medians of %d runs of %d s)\n",
                 Median(Share[0]) * 100, Median(Share[1]) * 100, Rounds, MeasureMs / 1000);
    PrintFigure("screen-saver-cpu-share", (Median(Share[1]) - Median(Share[0])) * 100);
}
