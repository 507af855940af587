#include "VideoBench.h"

#include "BenchSupport.h"
#include "ChildRun.h"
#include "XServer.h"

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int VideoSeconds = 30;
// From the key (or the bare player's start): a moment to open the file, then the window.
constexpr double From = 3000, To = 13000;
// The machine's pace drifts from round to round by more than the difference measured: each
// round's runs go back to back, and the middle round's ratio is the figure.
constexpr int Rounds = 5;

void Need(bool Ok, const std::string& What) {
    if (!Ok)
        throw std::runtime_error("video bench: " + What);
}

/// Processor seconds over the window after Start.
double Measure(TChild& Child, double Start) {
    DrainUntil(Child, Start + From);
    TThreadMeter Meter(Child.Pid());
    DrainUntil(Child, Start + To, &Meter);
    if (std::getenv("TUNLA_BENCH_THREADS"))
        std::fprintf(stderr, "video: %s\n", Meter.ByThread().c_str());
    return Meter.CpuSeconds();
}

double ProgramRun(TXServer& X, const TChildEnv& Env, const std::string& State) {
    // Each run from the video's start: nothing kept of the run before.
    QDir(QString::fromStdString(State)).removeRecursively();
    TChild Child(BuiltProgram("tunla"), Env);
    ReachScreen(X, Child, "frmTunlaMainForm");
    X.PressKey("Down");
    X.PressReturn();
    ReachScreen(X, Child, "frmVideoFolders");
    X.PressReturn();
    ReachScreen(X, Child, "frmVideoList");
    X.PressReturn();
    const double Start = NowMs();
    ReachScreen(X, Child, "frmPlayVideo");
    return Measure(Child, Start);
}

double BareRun(const TChildEnv& Env, const std::string& File) {
    TChild Child(BuiltProgram("tunla-bench-bare-video"), Env, {"null", File});
    Need(Child.WaitForLine({"ready"}, NowMs() + 10000) >= 0, "the bare player did not start");
    const double Start = NowMs();
    ::kill(Child.Pid(), SIGUSR1);
    return Measure(Child, Start);
}

} // namespace

void VideoBench() {
    if (!BenchSelected("video"))
        return;
    TTempDir Dir;
    const std::string Root = Dir.MakeDir("videos");
    const std::string File = Dir.MakeDir("videos/Films") + "/Test card.mp4";
    // A moving picture that the decoder cannot skip through: every frame differs.
    const QStringList Args{"-nostdin",  "-loglevel",
                           "error",     "-y",
                           "-f",        "lavfi",
                           "-i",        QString("testsrc2=s=1920x1080:r=24:d=%1").arg(VideoSeconds),
                           "-f",        "lavfi",
                           "-i",        QString("sine=frequency=440:duration=%1").arg(VideoSeconds),
                           "-c:v",      "libx264",
                           "-preset",   "veryfast",
                           "-pix_fmt",  "yuv420p",
                           "-c:a",      "aac",
                           "-shortest", QString::fromStdString(File)};
    Need(QProcess::execute("ffmpeg", Args) == 0, "ffmpeg failed");
    const TChildSettings Settings(1, "\"VideosRoot\"=\"" + Root + "\"\n");
    TXServer X("1920x1080");
    TChildEnv Env = Settings.Env();
    const auto StateHome = std::find_if(
        Env.begin(), Env.end(), [](const auto& Var) { return Var.first == "XDG_STATE_HOME"; });
    Need(StateHome != Env.end(), "no state folder");
    const std::string State = StateHome->second;
    Env.emplace_back("QT_QPA_PLATFORM", "xcb");
    Env.emplace_back("DISPLAY", X.Display());
    // As a user runs it: a line for every frame painted would be counted as the program's own.
    Env.emplace_back("QT_LOGGING_RULES", "*=false");
    std::vector<double> Ratios, Program, Bare;
    for (int Round = 0; Round < Rounds; ++Round) {
        double Cpu[2];
        for (int K = 0; K < 2; ++K) {
            const int Which = (K + Round) % 2;
            Cpu[Which] = Which == 0 ? ProgramRun(X, Env, State) : BareRun(Env, File);
        }
        Program.push_back(Cpu[0]);
        Bare.push_back(Cpu[1]);
        Ratios.push_back(Cpu[0] / Cpu[1]);
        std::fprintf(stderr, "video, round %d: %.2f s against %.2f s (%.2f)\n", Round + 1, Cpu[0],
                     Cpu[1], Cpu[0] / Cpu[1]);
    }
    const double Window = (To - From) / 1000;
    std::fprintf(stderr,
                 "video: a 1080p video playing under Xvfb, %.2f cores against libmpv's own "
                 "window's %.2f (medians of %d rounds)\n",
                 Median(Program) / Window, Median(Bare) / Window, Rounds);
    PrintFigure("video-cpu-vs-bare-mpv", Median(Ratios));
}
