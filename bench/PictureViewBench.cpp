/*
 * Times the Right key in the viewer of a separately started program, with LoadPicture in this
 * process as the reference. PictureViewBench writes the pictures, points the program's settings at
 * their folder and pools the samples of its RunViewer calls on one X server. Each call starts the
 * program anew and has to pass the menu, the folder list and the grid in that order before a key
 * is timed. The end of a step is taken from the program's own painting output.
 */
#include "PictureViewBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include "platform/pictures/Picture.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The first picture is already on view, so eight give seven timed steps a run, fourteen over two
// runs.
constexpr int PictureCount = 8;
constexpr int Width = 6000, Height = 4000; // 24 megapixels
// Enough for the picture ahead to be decoded on two busy cores.
constexpr int AheadMs = 2500;
constexpr int Runs = 2;

void Need(bool Ok, const std::string& What) {
    if (!Ok)
        throw std::runtime_error("picture bench: " + What);
}

/// Rights typed in one run of the program, each to the next picture's flushed frame, in ms.
std::vector<double> RunViewer(TXServer& X, const TChildEnv& Env) {
    TChild Child(BuiltProgram("tunla"), Env);
    ReachScreen(X, Child, "frmTunlaMainForm");
    // Two Downs have to land on the menu entry that opens frmPictureFolders, the screen waited for
    // below; a changed menu order needs a change here.
    X.PressKey("Down");
    X.PressKey("Down");
    X.PressReturn();
    ReachScreen(X, Child, "frmPictureFolders");
    X.PressReturn();
    ReachScreen(X, Child, "frmPictureGrid");
    X.PressReturn();
    ReachScreen(X, Child, "frmPictureView");
    // The same pause comes before each timed key, so that decoding ahead can finish outside the
    // measured time.
    Need(Child.Drain(NowMs() + AheadMs), "the program ended");
    std::vector<double> Samples;
    for (int I = 1; I < PictureCount; ++I) {
        const double Key = NowMs();
        X.PressKey("Right");
        const double Painted = Child.WaitForLine(
            {"qt.widgets.painting: Flushing QRegion", "name=\"frmPictureView\""}, Key + 5000);
        Need(Painted >= 0, "Right did not paint the next picture");
        Samples.push_back(Painted - Key);
        Need(Child.Drain(NowMs() + AheadMs), "the program ended");
    }
    return Samples;
}

} // namespace

void PictureViewBench() {
    if (!BenchSelected("picture-next"))
        return;
    TTempDir Dir;
    const std::string Root = Dir.MakeDir("pictures");
    std::vector<std::string> Files;
    for (int I = 0; I < PictureCount; ++I)
        Files.push_back(Dir.WriteFile("pictures/Camera/IMG_" + std::to_string(1000 + I) + ".jpg",
                                      CoverJpegBytes(Width, Height, static_cast<unsigned>(I))));
    const TChildSettings Settings(1, "\"PicturesRoot\"=\"" + Root + "\"\n");
    // The same size as the QSize given to LoadPicture below: change both together, or the
    // reference no longer decodes for this display.
    TXServer X("1920x1080");
    TChildEnv Env = Settings.Env();
    Env.emplace_back("QT_QPA_PLATFORM", "xcb");
    Env.emplace_back("DISPLAY", X.Display());
    std::vector<double> Next;
    for (int Run = 0; Run < Runs; ++Run)
        for (const double Ms : RunViewer(X, Env))
            Next.push_back(Ms);
    // The reference: what the key would wait for with nothing decoded ahead.
    std::vector<double> Decode;
    for (int Rep = 0; Rep < 5; ++Rep) {
        const double Start = NowMs();
        (void)LoadPicture(Files[static_cast<size_t>(Rep) % Files.size()], QSize(1920, 1080),
                          TFit::Proportional);
        Decode.push_back(NowMs() - Start);
    }
    std::fprintf(stderr,
                 "picture viewer: Right to the next %d x %d picture painted %.2f ms (%zu keys); "
                 "reading and decoding one at the display's size %.2f ms\n",
                 Width, Height, Median(Next), Next.size(), Median(Decode));
    // Both figures are plain milliseconds, not ratios, so they move with the speed of the machine.
    PrintFigure("picture-next-painted-ms", Median(Next));
    PrintFigure("picture-decode-at-display-size-ms", Median(Decode));
}
