#include "StartupCostBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Enough artists for a small collection; the main screen lists none of them.
constexpr int Artists = 300;

} // namespace

void StartupCostBench() {
    if (!BenchSelected("startup"))
        return;
    const TChildSettings Settings(Artists);
    TXServer X;
    const std::string Programs[] = {BuiltProgram("tunla"), BuiltProgram("tunla-bench-samework")};
    TChildEnv Offscreen = Settings.Env(), OnX = Settings.Env();
    Offscreen.emplace_back("QT_QPA_PLATFORM", "offscreen");
    OnX.emplace_back("QT_QPA_PLATFORM", "xcb");
    OnX.emplace_back("DISPLAY", X.Display());
    // Same order as the second index of the samples and the printed names: 0 is offscreen, 1 is
    // the X server.
    const TChildEnv* Platforms[] = {&Offscreen, &OnX};

    // [program][platform]: the four runs of a round go in turn, each round starting elsewhere.
    std::vector<double> Ms[2][2], Kb[2][2];
    // 21 rounds less the warm-up leave 20 samples for each program on each platform.
    for (int Rep = 0; Rep < 21; ++Rep)
        for (int K = 0; K < 4; ++K) {
            // The low bit picks the program, the high bit the platform. Round 1 runs 1, 2, 3, 0:
            // same-work offscreen, tunla on X, same-work on X, tunla offscreen.
            const int Which = (K + Rep) % 4, Program = Which % 2, Platform = Which / 2;
            const TFirstPaint Run = RunToFirstPaint(Programs[Program], *Platforms[Platform], 10000);
            if (Rep == 0)
                continue; // warm-up: the page cache
            Ms[Program][Platform].push_back(Run.Ms);
            Kb[Program][Platform].push_back(static_cast<double>(Run.MaxRssKb));
        }
    const char* PlatformName[] = {"offscreen", "Xvfb"};
    for (int Platform = 0; Platform < 2; ++Platform)
        std::fprintf(stderr,
                     "start-up to first paint (%s): tunla %.2f ms, %.0f KiB peak; same-work "
                     "program %.2f ms, %.0f KiB peak\n",
                     PlatformName[Platform], Median(Ms[0][Platform]), Median(Kb[0][Platform]),
                     Median(Ms[1][Platform]), Median(Kb[1][Platform]));
    // Medians are divided, not single runs; above 1 the program is the slower one.
    PrintFigure("startup-cost-vs-same-work", Median(Ms[0][0]) / Median(Ms[1][0]));
    PrintFigure("startup-cost-vs-same-work-xvfb", Median(Ms[0][1]) / Median(Ms[1][1]));

    // The program has loaded its player by then; the same-work program has nothing to load.
    std::vector<double> Peak[2];
    // Four rounds, none dropped, so each program goes first in two of them.
    for (int Rep = 0; Rep < 4; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const int Program = (K + Rep) % 2;
            Peak[Program].push_back(
                static_cast<double>(PeakRssAfter(Programs[Program], OnX, 2000)));
        }
    std::fprintf(stderr,
                 "peak memory 2 s after the start (Xvfb): tunla %.0f KiB, same-work %.0f KiB\n",
                 Median(Peak[0]), Median(Peak[1]));
    PrintFigure("startup-memory-vs-same-work", Median(Peak[0]) / Median(Peak[1]));
}

namespace {

// The program from its start through MUSIC, the first artist and its album, each screen
// painted before the next key; its peak memory then, in KiB.
long PeakAfterWalk(TXServer& X, const TChildEnv& Env) {
    TChild Tunla(BuiltProgram("tunla"), Env);
    const double GiveUp = Tunla.StartMs() + 20000;
    const char* Screens[] = {"frmTunlaMainForm", "frmArtistList", "frmAlbumList", "frmPlayAlbum"};
    for (int I = 1; I < 4; ++I) {
        while (!X.FocusIsOn(Screens[I - 1]))
            if (!Tunla.Drain(NowMs() + 1) || NowMs() > GiveUp)
                throw std::runtime_error(std::string(Screens[I - 1]) + " never got the focus");
        X.PressReturn();
        const std::string Name = std::string("name=\"") + Screens[I] + "\"";
        if (Tunla.WaitForLine({"qt.widgets.painting: Flushing QRegion", Name}, GiveUp) < 0)
            throw std::runtime_error(std::string(Screens[I]) + " was never painted");
    }
    // Long enough for the player's libraries, loaded once keys pause, to be in with either
    // display: the peak then never depends on whether that load had begun.
    if (!Tunla.Drain(NowMs() + 1500))
        throw std::runtime_error("the program ended after its walk");
    return Tunla.PeakRssKb();
}

} // namespace

void StartupFillBench() {
    if (!BenchSelected("startup-fill"))
        return;
    const TChildSettings Plain(Artists), Filled(Artists, "\"FillScreen\"=dword:00000001\n");
    TXServer X1080("1920x1080");
    TChildEnv Env[2] = {Plain.Env(), Filled.Env()};
    for (TChildEnv& E : Env) {
        E.emplace_back("QT_QPA_PLATFORM", "xcb");
        E.emplace_back("DISPLAY", X1080.Display());
    }
    std::vector<double> Ms[2], Kb[2];
    for (int Rep = 0; Rep < 21; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const int Which = (K + Rep) % 2;
            const TFirstPaint Run = RunToFirstPaint(BuiltProgram("tunla"), Env[Which], 10000);
            if (Rep == 0)
                continue; // warm-up: the page cache
            Ms[Which].push_back(Run.Ms);
            Kb[Which].push_back(static_cast<double>(Run.MaxRssKb));
        }
    std::fprintf(stderr,
                 "start-up to first paint (Xvfb 1920 x 1080): FillScreen %.2f ms, %.0f KiB peak; "
                 "800 x 600 %.2f ms, %.0f KiB peak\n",
                 Median(Ms[1]), Median(Kb[1]), Median(Ms[0]), Median(Kb[0]));
    PrintFigure("startup-cost-fill-vs-800x600", Median(Ms[1]) / Median(Ms[0]));

    // At 4K a decoded background is some 25 MB: four screens on view at once hold one.
    TXServer X2160("3840x2160");
    for (TChildEnv& E : Env)
        E.back().second = X2160.Display();
    std::vector<double> Ms2160[2];
    for (int Rep = 0; Rep < 21; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const int Which = (K + Rep) % 2;
            const TFirstPaint Run = RunToFirstPaint(BuiltProgram("tunla"), Env[Which], 10000);
            if (Rep > 0)
                Ms2160[Which].push_back(Run.Ms);
        }
    std::fprintf(stderr,
                 "start-up to first paint (Xvfb 3840 x 2160): FillScreen %.2f ms; 800 x 600 "
                 "%.2f ms\n",
                 Median(Ms2160[1]), Median(Ms2160[0]));
    PrintFigure("startup-cost-fill-2160p-vs-800x600", Median(Ms2160[1]) / Median(Ms2160[0]));

    std::vector<double> Peak[2];
    for (int Rep = 0; Rep < 4; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const int Which = (K + Rep) % 2;
            Peak[Which].push_back(static_cast<double>(PeakAfterWalk(X2160, Env[Which])));
        }
    PrintFigure("fill-2160p-walk-peak-memory-mib", Median(Peak[1]) / 1024);
    PrintFigure("fill-off-2160p-walk-peak-memory-mib", Median(Peak[0]) / 1024);
    PrintFigure("fill-2160p-walk-peak-vs-800x600", Median(Peak[1]) / Median(Peak[0]));
}
