#include "FirstKeyBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int Artists = 300;

/// One run of the program: Return typed once the main menu has the focus and SettleMs after
/// the start, whichever is later; returns the time from the key to the artist list's first
/// flushed frame.
double KeyToArtistList(TXServer& X, const TChildEnv& Env, double SettleMs) {
    TChild Tunla(BuiltProgram("tunla"), Env);
    const double GiveUp = Tunla.StartMs() + 10000;
    // Asked between short reads of the log, so the key follows the focus within a millisecond.
    while (!X.FocusIsOn("frmTunlaMainForm"))
        if (!Tunla.Drain(NowMs() + 0.5) || NowMs() > GiveUp)
            throw std::runtime_error("the main menu never got the input focus");
    if (!Tunla.Drain(Tunla.StartMs() + SettleMs))
        throw std::runtime_error("the program ended before its key");
    const double Key = NowMs();
    X.PressReturn();
    const double Painted = Tunla.WaitForLine(
        {"qt.widgets.painting: Flushing QRegion", "name=\"frmArtistList\""}, Key + 5000);
    if (Painted < 0)
        throw std::runtime_error("Enter on MUSIC did not paint the artist list");
    return Painted - Key;
}

} // namespace

void FirstKeyBench() {
    if (!BenchSelected("first-key"))
        return;
    const TChildSettings Settings(Artists);
    TXServer X;
    TChildEnv Env = Settings.Env();
    Env.emplace_back("QT_QPA_PLATFORM", "xcb");
    Env.emplace_back("DISPLAY", X.Display());
    std::vector<double> AtOnce, Settled;
    for (int Rep = 0; Rep < 11; ++Rep)
        for (int K = 0; K < 2; ++K) {
            const bool Late = (K + Rep) % 2;
            const double Ms = KeyToArtistList(X, Env, Late ? 2000 : 0);
            if (Rep > 0) // warm-up: the page cache
                (Late ? Settled : AtOnce).push_back(Ms);
        }
    std::fprintf(stderr,
                 "first key: Enter on MUSIC at the focus to the artist list painted %.2f ms, "
                 "2 s after the start %.2f ms\n",
                 Median(AtOnce), Median(Settled));
    PrintFigure("first-key-cost-vs-settled", Median(AtOnce) / Median(Settled));
}
