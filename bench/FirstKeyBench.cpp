#include "FirstKeyBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int Artists = 300;

/// When the key is typed: as soon as the main menu has the focus, or once its first frame has
/// also been flushed, as a person who answers what is on the screen types it.
enum class TKeyAt { Focus, Seen };

/// One run of the program: Return typed at At and SettleMs after the start, whichever is
/// later; returns the time from the key to the artist list's first flushed frame.
double KeyToArtistList(TXServer& X, const TChildEnv& Env, TKeyAt At, double SettleMs) {
    TChild Tunla(BuiltProgram("tunla"), Env);
    const double GiveUp = Tunla.StartMs() + 10000;
    // The window has the focus from its mapping on, before its first frame is drawn: a key
    // typed then waits for that frame as well.
    if (At == TKeyAt::Seen &&
        Tunla.WaitForLine({"qt.widgets.painting: Flushing QRegion", "name=\"frmTunlaMainForm\""},
                          GiveUp) < 0)
        throw std::runtime_error("the main menu was never painted");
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
    std::vector<double> AtFocus, AtFrame, Settled;
    for (int Rep = 0; Rep < 11; ++Rep)
        for (int K = 0; K < 3; ++K) {
            // Rotated, so that no kind of run always follows the same other one.
            const int Kind = (K + Rep) % 3;
            const double Ms = Kind == 0   ? KeyToArtistList(X, Env, TKeyAt::Focus, 0)
                              : Kind == 1 ? KeyToArtistList(X, Env, TKeyAt::Seen, 0)
                                          : KeyToArtistList(X, Env, TKeyAt::Seen, 2000);
            if (Rep > 0) // warm-up: the page cache
                (Kind == 0 ? AtFocus : Kind == 1 ? AtFrame : Settled).push_back(Ms);
        }
    std::fprintf(stderr,
                 "first key: Enter on MUSIC at the main menu's focus to the artist list painted "
                 "%.2f ms, at its first frame %.2f ms, 2 s after the start %.2f ms\n",
                 Median(AtFocus), Median(AtFrame), Median(Settled));
    PrintFigure("first-key-cost-vs-settled", Median(AtFocus) / Median(Settled));
    // The focus comes with the window's mapping, before its first frame: a key typed then
    // also waits for that frame. This one is typed once the menu can be seen.
    PrintFigure("first-key-seen-cost-vs-settled", Median(AtFrame) / Median(Settled));
}
