// tunla-bench-heard-gap: finds the break heard at each song boundary in a recording of an album
// of songs cut from one continuous sine, and prints the worst as "name: value" (milliseconds).
//
//   tunla-bench-heard-gap --frequency HZ --song-samples N,N,... [--rate HZ] [--channels C]
//                         [--name FIGURE] [--start-name FIGURE] [--boundary K] RECORDING
//
// RECORDING is raw signed 16-bit little-endian interleaved audio, silent before the first song
// and after the last. A break is a run of silence, a dip of the tone's loudness, or a sample the
// sine does not predict (a jump of its phase: a click); its length runs from the first such sample
// to the last, with parts less than a few milliseconds apart counted as one. Each boundary, and
// any break away from the boundaries, is described on stderr. With --start-name it also prints
// what was not heard of the first song, in milliseconds, as that figure. With --boundary the
// figure is the break at boundary K (1 for the one after the first song) rather than the worst.
#include "Recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct TOptions {
    double Rate = 44100;
    int Channels = 2;
    double Frequency = 0;
    std::vector<long> SongSamples;
    std::string Name = "song-gap-heard-ms";
    std::string StartName; // the figure of what was not heard of the first song, when given
    size_t Boundary = 0;   // the boundary whose break is the figure; 0: the worst
    std::string Recording;
};

/// One stretch of samples that are not the tone as it should go on.
struct TBreak {
    long First = 0;
    long Last = 0;
    long Silent = 0;     // samples of it in runs of silence
    double Jump = 0;     // the largest departure from the sine's prediction, as part of its peak
    double Loudness = 1; // the lowest loudness in it, as part of the tone's
};

[[noreturn]] void Fail(const std::string& Message) {
    std::fprintf(stderr, "tunla-bench-heard-gap: %s\n", Message.c_str());
    std::exit(1);
}

TOptions ParseOptions(int Argc, char** Argv) {
    TOptions Options;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        const auto Value = [&]() -> std::string {
            if (I + 1 >= Argc)
                Fail(Arg + " needs a value");
            return Argv[++I];
        };
        if (Arg == "--rate")
            Options.Rate = std::atof(Value().c_str());
        else if (Arg == "--channels")
            Options.Channels = std::atoi(Value().c_str());
        else if (Arg == "--frequency")
            Options.Frequency = std::atof(Value().c_str());
        else if (Arg == "--name")
            Options.Name = Value();
        else if (Arg == "--start-name")
            Options.StartName = Value();
        else if (Arg == "--boundary")
            Options.Boundary = static_cast<size_t>(std::max(0, std::atoi(Value().c_str())));
        else if (Arg == "--song-samples") {
            Options.SongSamples = ParseSongSamples(Value(), Fail);
        } else if (!Arg.empty() && Arg[0] == '-')
            Fail("unknown option " + Arg);
        else
            Options.Recording = Arg;
    }
    if (Options.Recording.empty() || Options.Frequency <= 0 || Options.SongSamples.size() < 2 ||
        Options.Rate <= 0 || Options.Channels < 1 || Options.Boundary >= Options.SongSamples.size())
        Fail("usage: tunla-bench-heard-gap --frequency HZ --song-samples N,N,... [--rate HZ] "
             "[--channels C] [--name FIGURE] [--start-name FIGURE] [--boundary K] RECORDING");
    return Options;
}

double Ms(long Samples, double Rate) {
    return 1000.0 * static_cast<double>(Samples) / Rate;
}

} // namespace

int main(int Argc, char** Argv) {
    const TOptions Options = ParseOptions(Argc, Argv);
    const std::vector<double> X = ReadFirstChannel(Options.Recording, Options.Channels, Fail);
    const long Count = static_cast<long>(X.size());
    const double Omega = 2 * std::numbers::pi * Options.Frequency / Options.Rate;
    const long Period = std::lround(Options.Rate / Options.Frequency);

    double Peak = 0;
    for (const double V : X)
        Peak = std::max(Peak, std::abs(V));
    if (Peak < 100)
        Fail("nothing was heard in " + Options.Recording);
    const double SilentLevel = 0.02 * Peak;
    long Onset = 0, End = Count - 1;
    while (std::abs(X[Onset]) <= SilentLevel)
        ++Onset;
    while (std::abs(X[End]) <= SilentLevel)
        --End;
    long Expected = 0;
    for (const long N : Options.SongSamples)
        Expected += N;
    const long Heard = End - Onset + 1;
    std::fprintf(stderr,
                 "heard %.4f s of sound for %.4f s of songs, peak %.0f; the first sample heard "
                 "at %.1f%% of the peak, the last at %.1f%%\n",
                 Heard / Options.Rate, Expected / Options.Rate, Peak,
                 100 * std::abs(X[Onset]) / Peak, 100 * std::abs(X[End]) / Peak);
    if (Heard < Expected - Options.Rate / 10)
        Fail("the album did not play to its end");
    // The sine starts at its zero crossing: a first sample heard far from zero is a click, the
    // song heard from somewhere after its start. Its end is whole when the last sample heard lies
    // next to the closing crossing, so whatever is missing is missing at the start.
    const double FirstShare = std::abs(X[Onset]) / Peak, LastShare = std::abs(X[End]) / Peak;
    const double EdgeShare = 1.5 * std::sin(Omega);
    if (FirstShare > EdgeShare)
        std::fprintf(stderr, "the first song starts mid-wave (a click)\n");
    if (!Options.StartName.empty()) {
        if (LastShare > EdgeShare)
            Fail("the last song's end was not heard whole");
        std::printf("%s: %.2f\n", Options.StartName.c_str(),
                    std::max(0.0, Ms(Expected - Heard, Options.Rate)));
    }

    // A sine of known frequency obeys x[n] = 2 cos(w) x[n-1] - x[n-2] whatever its phase and
    // loudness, and its loudness is sqrt(x[n]^2 - x[n-1] x[n+1]) / sin(w) at every sample.
    std::vector<double> Loudness(static_cast<size_t>(Count), 0.0);
    for (long N = 1; N + 1 < Count; ++N)
        Loudness[N] =
            std::sqrt(std::max(0.0, X[N] * X[N] - X[N - 1] * X[N + 1])) / std::sin(Omega) / Peak;
    // Smoothed over one period, the level halves where a silence begins or ends.
    std::vector<double> Smooth(static_cast<size_t>(Count), 0.0);
    {
        double Sum = 0;
        const long Half = Period / 2;
        for (long N = 0; N < Count; ++N) {
            Sum += Loudness[N];
            if (N >= Period)
                Sum -= Loudness[N - Period];
            if (N >= Half && N - Half < Count)
                Smooth[N - Half] = Sum / static_cast<double>(std::min(N + 1, Period));
        }
    }

    // Runs of silence: a sine passes near zero for a sample at most at each crossing.
    std::vector<char> Silent(static_cast<size_t>(Count), 0);
    for (long N = Onset; N <= End;) {
        long M = N;
        while (M <= End && std::abs(X[M]) <= SilentLevel)
            ++M;
        if (M - N >= 3)
            std::fill(Silent.begin() + N, Silent.begin() + M, 1);
        N = M == N ? N + 1 : M;
    }

    // The edges of the sound are no breaks: the smoothing window runs off them.
    const long Margin = Period;
    const long Merge = std::lround(Options.Rate * 0.005);
    std::vector<TBreak> Breaks;
    for (long N = Onset + Margin; N <= End - Margin; ++N) {
        const double Jump = std::abs(X[N] - 2 * std::cos(Omega) * X[N - 1] + X[N - 2]) / Peak;
        const bool Odd = Silent[N] || Jump > 0.05 || Smooth[N] < 0.5;
        if (!Odd)
            continue;
        if (Breaks.empty() || N - Breaks.back().Last > Merge)
            Breaks.push_back({N, N, 0, 0, 1});
        TBreak& B = Breaks.back();
        B.Last = N;
        B.Silent += Silent[N];
        B.Jump = std::max(B.Jump, Jump);
        B.Loudness = std::min(B.Loudness, Smooth[N]);
    }

    // Each boundary lies one song's length after the end of the break before it, give or take
    // what a decoder adds or trims; a break that starts near there belongs to it.
    const long Window = std::lround(Options.Rate * 0.25);
    std::vector<char> Used(Breaks.size(), 0);
    double Worst = 0, AtBoundary = 0;
    long SongStart = Onset;
    for (size_t K = 0; K + 1 < Options.SongSamples.size(); ++K) {
        const long Boundary = SongStart + Options.SongSamples[K];
        double GapMs = 0;
        long Next = Boundary;
        std::string What;
        for (size_t I = 0; I < Breaks.size(); ++I) {
            const TBreak& B = Breaks[I];
            if (Used[I] || B.First < Boundary - Window || B.First > Boundary + Window)
                continue;
            Used[I] = 1;
            GapMs += Ms(B.Last - B.First + 1, Options.Rate);
            Next = B.Last + 1;
            char Line[200];
            std::snprintf(Line, sizeof Line,
                          " [%.3f s: %.2f ms, %.2f ms silent, loudness down to %.0f%%%s]",
                          B.First / Options.Rate, Ms(B.Last - B.First + 1, Options.Rate),
                          Ms(B.Silent, Options.Rate), 100 * std::max(0.0, B.Loudness),
                          B.Jump > 0.05 && B.Silent == 0 ? ", a jump (click)" : "");
            What += Line;
        }
        std::fprintf(stderr, "boundary %zu: %.2f ms%s\n", K + 1, GapMs,
                     What.empty() ? " (seamless)" : What.c_str());
        Worst = std::max(Worst, GapMs);
        if (K + 1 == Options.Boundary)
            AtBoundary = GapMs;
        SongStart = Next;
    }
    for (size_t I = 0; I < Breaks.size(); ++I)
        if (!Used[I])
            std::fprintf(stderr, "a break away from the boundaries at %.3f s: %.2f ms\n",
                         Breaks[I].First / Options.Rate,
                         Ms(Breaks[I].Last - Breaks[I].First + 1, Options.Rate));
    std::printf("%s: %.2f\n", Options.Name.c_str(), Options.Boundary > 0 ? AtBoundary : Worst);
    return 0;
}
