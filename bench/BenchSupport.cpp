/*
 * Gives the benchmarks a shared clock, statistics, output, test pictures and event-loop waiting.
 * WaitUntil sets its deadline on the NowMs clock.
 */
#include "BenchSupport.h"

#include "TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> Samples) {
    if (Samples.empty())
        return 0;
    std::sort(Samples.begin(), Samples.end());
    // Samples 1, 2, 3, 4 give Mid 2 and the mean of 2 and 3, 2.5; three samples give Mid 1, the
    // middle one.
    const size_t Mid = Samples.size() / 2;
    return Samples.size() % 2 ? Samples[Mid] : (Samples[Mid - 1] + Samples[Mid]) / 2;
}

void PrintFigure(const char* Name, double Value) {
    std::printf("%s: %.2f\n", Name, Value);
    std::fflush(stdout);
}

std::string CoverJpegBytes(int Width, int Height, unsigned Seed, int Quality) {
    // A cheap generator: the noise keeps the entropy-coded data about as large as a photo's.
    unsigned State = Seed * 2654435761u + 1;
    const auto Pixel = [&](int X, int Y) {
        State = State * 1664525u + 1013904223u;
        // The top four bits, 0 to 15, become noise from -8 to 7. State runs on from pixel to
        // pixel, so the picture depends on the order of the calls.
        const int Noise = static_cast<int>(State >> 28) - 8;
        return qRgb(std::clamp(X * 255 / Width + Noise, 0, 255),
                    std::clamp(Y * 255 / Height + Noise, 0, 255),
                    std::clamp(((X + Y + static_cast<int>(Seed) * 37) & 255) + Noise, 0, 255));
    };
    return JpegBytes(Width, Height, Pixel, TJpegKind::Baseline, Quality);
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
    // The heartbeat only bounds the sleep; mpv's wakeups and Qt's own events end it sooner.
    QTimer Heartbeat;
    // WaitForMoreEvents can sleep without limit; without this timer a quiet event loop would
    // overrun the deadline.
    Heartbeat.start(5);
    const double End = NowMs() + TimeoutMs;
    while (!Done()) {
        if (NowMs() > End)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool BenchSelected(const char* Name) {
    const QByteArray Only = qgetenv("TUNLA_BENCH_ONLY");
    // Names must match exactly, blanks included: "a, b" does not select b.
    return Only.isEmpty() || Only.split(',').contains(QByteArray(Name));
}
