#pragma once

// What the heard analysers share: their song lengths and the recording they read.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using TFail = void (*)(const std::string& Message);

/// "N,N,...": each song's length in samples. Fails on anything else.
inline std::vector<long> ParseSongSamples(const std::string& List, TFail Fail) {
    std::vector<long> Samples;
    for (const char* P = List.c_str(); *P;) {
        char* End = nullptr;
        const long N = std::strtol(P, &End, 10);
        if (End == P || N <= 0)
            Fail("bad --song-samples: " + List);
        Samples.push_back(N);
        P = *End == ',' ? End + 1 : End;
    }
    return Samples;
}

/// The first channel of a recording of raw signed 16-bit little-endian interleaved samples.
inline std::vector<double> ReadFirstChannel(const std::string& Path, int Channels, TFail Fail) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        Fail("cannot read " + Path);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const size_t Frame = 2 * static_cast<size_t>(Channels);
    std::vector<double> Samples(Bytes.size() / Frame);
    for (size_t I = 0; I < Samples.size(); ++I) {
        const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data() + I * Frame);
        Samples[I] = static_cast<std::int16_t>(P[0] | (P[1] << 8));
    }
    return Samples;
}
