#include "LetterJumpBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "TestSupport.h"
#include "XServer.h"

#include "uMusicLib.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int Artists = 100000;
const char* const Articles = "The ;A ;Die ;Les ";
const std::string Flushed = "qt.widgets.painting: Flushing QRegion";

void Require(bool Ok, const char* What) {
    if (!Ok)
        throw std::runtime_error(std::string("letter-jump: ") + What);
}

/// Artists folders under every initial, one in five of them "The ...", and the settings that
/// name them with the articles to skip.
std::vector<std::string> ArtistNames() {
    static const std::array<const char*, 26> Words = {
        "Amber", "Birch",   "Cedar", "Dune", "Ember",  "Fjord", "Grove",  "Harbour", "Iris",
        "Jade",  "Kestrel", "Lark",  "Moss", "North",  "Opal",  "Pine",   "Quarry",  "Reed",
        "Slate", "Thistle", "Umber", "Vale", "Willow", "Xylem", "Yarrow", "Zephyr"};
    std::vector<std::string> Names;
    for (int I = 0; I < Artists; ++I)
        Names.push_back(std::string(I % 5 == 0 ? "The " : "") +
                        Words[static_cast<size_t>(I) % Words.size()] + " " + std::to_string(I));
    return Names;
}

/// The library's own listing of the music root, as its worker reads it, with and without the
/// articles: the whole of what the setting adds to the artist list.
void ArticlesCost(const TChildSettings& Data) {
    TLibrarySettings WithArticles;
    WithArticles.IgnoreArticles = TArticles::Parse(Articles);
    TMusicLibrary Plain(Data.Root()), Filed(Data.Root(), WithArticles);
    std::vector<double> PlainMs, FiledMs;
    for (int Rep = 0; Rep < 9; ++Rep) {
        // Each goes first in turn; the first round warms the page cache.
        for (int K = 0; K < 2; ++K) {
            const bool Articled = (K + Rep) % 2 == 1;
            TMusicLibrary& Library = Articled ? Filed : Plain;
            const double Start = NowMs();
            const TFolderRead Read = Library.Reader()();
            const double Ms = NowMs() - Start;
            Require(Read.Entries.size() == Artists, "the root lists the wrong number of artists");
            if (Rep > 0)
                (Articled ? FiledMs : PlainMs).push_back(Ms);
        }
    }
    std::fprintf(stderr,
                 "artist list of %d: listed and ordered with the articles skipped %.1f ms, "
                 "without %.1f ms\n",
                 Artists, Median(FiledMs), Median(PlainMs));
    PrintFigure("artist-list-articles-cost-vs-plain", Median(FiledMs) / Median(PlainMs));
}

/// The time from a key typed to the artist list's next painted frame.
double KeyToFrame(TXServer& X, TChild& Tunla, const char* Key) {
    const double Start = NowMs();
    X.PressKey(Key);
    const double Painted = Tunla.WaitForLine({Flushed, "name=\"frmArtistList\""}, Start + 5000);
    Require(Painted >= 0, "a key on the artist list painted nothing");
    return Painted - Start;
}

void JumpPainted(const TChildSettings& Data) {
    TXServer X;
    TChildEnv Env = Data.Env();
    Env.emplace_back("QT_QPA_PLATFORM", "xcb");
    Env.emplace_back("DISPLAY", X.Display());
    TChild Tunla(BuiltProgram("tunla"), Env);
    const double GiveUp = Tunla.StartMs() + 20000;
    while (!X.FocusIsOn("frmTunlaMainForm"))
        Require(Tunla.Drain(NowMs() + 1) && NowMs() < GiveUp, "the main menu never got the focus");
    X.PressReturn();
    Require(Tunla.WaitForLine({Flushed, "name=\"frmArtistList\""}, GiveUp) >= 0,
            "MUSIC painted no artist list");
    // The listing of the root, then the list filled and painted.
    Tunla.Drain(NowMs() + 4000);
    // Digits that follow no press of their own key, each a letter far from the last.
    const char* const Digits[] = {"7", "3", "9", "5", "2", "8", "4", "6"};
    std::vector<double> Jump, Down, Scroll, Page;
    double FirstJump = 0;
    for (int Rep = 0; Rep < 25; ++Rep) {
        const double JumpMs = KeyToFrame(X, Tunla, Digits[Rep % 8]);
        // Past the badge's second, its own frame out of the way.
        Tunla.Drain(NowMs() + 1500);
        // A Down within the page on view, and one on its last line, which scrolls the list as
        // every Down does from the page's end on.
        const double DownMs = KeyToFrame(X, Tunla, "Down");
        Tunla.Drain(NowMs() + 300);
        KeyToFrame(X, Tunla, "Next");
        Tunla.Drain(NowMs() + 300);
        const double ScrollMs = KeyToFrame(X, Tunla, "Down");
        Tunla.Drain(NowMs() + 300);
        // A page further on: every line on view new, as after a jump.
        const double PageMs = KeyToFrame(X, Tunla, "Next");
        Tunla.Drain(NowMs() + 300);
        if (Rep == 0) {
            FirstJump = JumpMs; // the initials of the rows read once after the bind
            continue;
        }
        Jump.push_back(JumpMs);
        Down.push_back(DownMs);
        Scroll.push_back(ScrollMs);
        Page.push_back(PageMs);
    }
    std::fprintf(stderr,
                 "letter jump in %d artists: a number key to the painted frame %.2f ms (the first "
                 "after the listing %.2f ms), a Down within the page %.2f ms, a Down that scrolls "
                 "%.2f ms, Page Down %.2f ms\n",
                 Artists, Median(Jump), FirstJump, Median(Down), Median(Scroll), Median(Page));
    // The Down of a long list is the one that scrolls it; a Down within the page draws two
    // lines, a jump the whole page, as Page Down does.
    PrintFigure("letter-jump-painted-vs-down", Median(Jump) / Median(Scroll));
    PrintFigure("letter-jump-painted-vs-down-in-page", Median(Jump) / Median(Down));
    PrintFigure("letter-jump-painted-vs-page-down", Median(Jump) / Median(Page));
}

} // namespace

void LetterJumpBench() {
    if (!BenchSelected("letter-jump"))
        return;
    const double Made = NowMs();
    const TChildSettings Data(ArtistNames(),
                              "\"IgnoreArticles\"=\"" + std::string(Articles) + "\"\n");
    std::fprintf(stderr, "letter-jump data made in %.0f ms\n", NowMs() - Made);
    ArticlesCost(Data);
    JumpPainted(Data);
}
