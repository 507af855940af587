/*
 * Compares two ways of saving the resume state: writing the whole file atomically, and overwriting
 * a separate file of positions beside it. Both texts come from the same TResumeState in each
 * round, and TCost collects a processor and a wall time per write, from which the medians and
 * their ratios are printed.
 */
#include "StateWriteBench.h"

#include "BenchSupport.h"
#include "TestSupport.h"
#include "platform/system/StateFile.h"
#include "uResumeState.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int Writes = 200;

// Counts the calling thread alone, so time spent waiting for the disk shows up only in the wall
// figure.
double ThreadCpuMs() {
    timespec Now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return Now.tv_sec * 1e3 + Now.tv_nsec / 1e6;
}

struct TCost {
    std::vector<double> Cpu, Wall;
    template <class F> void Measure(F Write) {
        const double Cpu0 = ThreadCpuMs(), Wall0 = NowMs();
        Write();
        Wall.push_back(NowMs() - Wall0);
        Cpu.push_back(ThreadCpuMs() - Cpu0);
    }
};

} // namespace

void StateWriteBench() {
    if (!BenchSelected("state-write"))
        return;
    // TUNLA_BENCH_STATE_DIR: a folder on another file system to measure on.
    const TTempDir Temp;
    const char* Given = std::getenv("TUNLA_BENCH_STATE_DIR");
    const std::string Path =
        std::string(Given && *Given ? Given : Temp.Path().c_str()) + "/tunla-bench-state/state";
    TResumeState State;
    State.MusicRoot = "/home/user/Music";
    State.AlbumPath = State.MusicRoot + "/Some Artist/Some Album (Deluxe Edition)";
    State.SongFile = State.AlbumPath + "/07 A Song With A Fairly Long Title.flac";
    State.Duration = 283.46;
    constexpr std::uint64_t Stamp = 0x0123456789abcdef;
    TCost Synced, Positions;
    for (int I = 0; I < Writes; ++I) {
        // Moves on 5 s a round, from 0.123 to 995.123, so no round is given the position of the
        // one before.
        State.Position = 5.0 * I + 0.123;
        // Both texts are made before the clocks start, so only the writing is timed.
        const std::string Whole = FormatResumeState(State, Stamp);
        const std::string Moved = FormatResumePositions(State, Stamp);
        // Interleaved, so that both see the disk as busy as the other.
        Synced.Measure([&] { WriteFileAtomically(Path, Whole); });
        Positions.Measure([&] { OverwriteFile(Path + ".positions", Moved); });
    }
    std::fprintf(stderr,
                 "state write (%s): synced %.3f ms processor, %.3f ms wall; positions %.3f ms "
                 "processor, %.3f ms wall (medians of %d each)\n",
                 Path.c_str(), Median(Synced.Cpu), Median(Synced.Wall), Median(Positions.Cpu),
                 Median(Positions.Wall), Writes);
    // Below 1, the positions write is the cheaper one: 0.1 ms against 0.4 ms gives 0.25.
    PrintFigure("state-position-write-cpu-vs-synced", Median(Positions.Cpu) / Median(Synced.Cpu));
    PrintFigure("state-position-write-wall-vs-synced",
                Median(Positions.Wall) / Median(Synced.Wall));
}
