// tunla-bench-heard-levels: how loud each song of a recorded album was heard, for an album of
// songs that follow one another without a break, and prints "level-K: dB" (decibels of full
// scale, the root mean square of the first channel over the middle half of song K).
//
//   tunla-bench-heard-levels --song-samples N,N,... [--rate HZ] [--channels C] RECORDING
//
// RECORDING is raw signed 16-bit little-endian interleaved audio, silent before the first song.
// The first song starts at the first sample above a fiftieth of the loudest; the others follow it
// by their lengths.
#include "Recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& Message) {
    std::fprintf(stderr, "tunla-bench-heard-levels: %s\n", Message.c_str());
    std::exit(1);
}

} // namespace

int main(int Argc, char** Argv) {
    double Rate = 44100;
    int Channels = 2;
    std::vector<long> Songs;
    std::string Recording;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        const auto Value = [&]() -> std::string {
            if (I + 1 >= Argc)
                Fail(Arg + " needs a value");
            return Argv[++I];
        };
        if (Arg == "--rate")
            Rate = std::atof(Value().c_str());
        else if (Arg == "--channels")
            Channels = std::atoi(Value().c_str());
        else if (Arg == "--song-samples") {
            Songs = ParseSongSamples(Value(), Fail);
        } else if (!Arg.empty() && Arg[0] == '-')
            Fail("unknown option " + Arg);
        else
            Recording = Arg;
    }
    if (Recording.empty() || Songs.empty() || Rate <= 0 || Channels < 1)
        Fail("usage: tunla-bench-heard-levels --song-samples N,N,... [--rate HZ] [--channels C] "
             "RECORDING");

    const std::vector<double> X = ReadFirstChannel(Recording, Channels, Fail);
    double Peak = 0;
    for (const double V : X)
        Peak = std::max(Peak, std::abs(V));
    if (Peak < 100)
        Fail("nothing was heard in " + Recording);
    size_t Start = 0;
    while (std::abs(X[Start]) <= Peak / 50)
        ++Start;
    for (size_t K = 0; K < Songs.size(); ++K) {
        const size_t Length = static_cast<size_t>(Songs[K]);
        const size_t From = Start + Length / 4, To = Start + Length * 3 / 4;
        if (To > X.size())
            Fail("the recording ends before song " + std::to_string(K + 1));
        double Sum = 0;
        for (size_t I = From; I < To; ++I)
            Sum += X[I] * X[I];
        const double Rms = std::sqrt(Sum / static_cast<double>(To - From));
        std::printf("level-%zu: %.2f\n", K + 1, 20 * std::log10(std::max(Rms, 1e-9) / 32768));
        Start += Length;
    }
    return 0;
}
