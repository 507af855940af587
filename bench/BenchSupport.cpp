#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> Samples) {
    if (Samples.empty())
        return 0;
    std::sort(Samples.begin(), Samples.end());
    const size_t Mid = Samples.size() / 2;
    return Samples.size() % 2 ? Samples[Mid] : (Samples[Mid - 1] + Samples[Mid]) / 2;
}

void PrintFigure(const char* Name, double Value) {
    std::printf("%s: %.2f\n", Name, Value);
    std::fflush(stdout);
}

TBenchDir::TBenchDir() : FPath(FDir.path().toStdString()) {
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

std::string TBenchDir::At(const std::string& Relative) const {
    return FPath + "/" + Relative;
}

std::string TBenchDir::MakeDir(const std::string& Relative) const {
    const std::string Full = At(Relative);
    QDir().mkpath(QString::fromStdString(Full));
    return Full;
}

std::string TBenchDir::WriteFile(const std::string& Relative, const std::string& Bytes) const {
    const std::string Full = At(Relative);
    QDir().mkpath(QFileInfo(QString::fromStdString(Full)).path());
    FILE* File = std::fopen(Full.c_str(), "wb");
    if (!File)
        throw std::runtime_error("cannot write " + Full);
    const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
    if (std::fclose(File) != 0 || !Written)
        throw std::runtime_error("cannot write " + Full);
    return Full;
}

std::string CoverJpegBytes(int Width, int Height, unsigned Seed, int Quality) {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);

    // A cheap generator: the noise keeps the entropy-coded data about as large as a photo's.
    unsigned State = Seed * 2654435761u + 1;
    std::vector<unsigned char> Row(static_cast<size_t>(Width) * 3);
    while (Info.next_scanline < Info.image_height) {
        const int Y = static_cast<int>(Info.next_scanline);
        for (int X = 0; X < Width; ++X) {
            State = State * 1664525u + 1013904223u;
            const int Noise = static_cast<int>(State >> 28) - 8;
            unsigned char* P = &Row[static_cast<size_t>(X) * 3];
            P[0] = static_cast<unsigned char>(std::clamp(X * 255 / Width + Noise, 0, 255));
            P[1] = static_cast<unsigned char>(std::clamp(Y * 255 / Height + Noise, 0, 255));
            P[2] = static_cast<unsigned char>(
                std::clamp(((X + Y + static_cast<int>(Seed) * 37) & 255) + Noise, 0, 255));
        }
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::string Bytes(reinterpret_cast<const char*>(Buffer), Size);
    std::free(Buffer);
    return Bytes;
}

void MakeSongFile(const std::string& Path, double Seconds) {
    const QStringList Args{"-nostdin",
                           "-loglevel",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           QString("sine=frequency=440:duration=%1").arg(Seconds),
                           "-ac",
                           "1",
                           "-ar",
                           "44100",
                           "-c:a",
                           "libmp3lame",
                           "-b:a",
                           "64k",
                           QString::fromStdString(Path)};
    if (QProcess::execute("ffmpeg", Args) != 0)
        throw std::runtime_error("ffmpeg failed for " + Path);
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
    // The heartbeat only bounds the sleep; mpv's wakeups and Qt's own events end it sooner.
    QTimer Heartbeat;
    Heartbeat.start(5);
    const double End = NowMs() + TimeoutMs;
    while (!Done()) {
        if (NowMs() > End)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
