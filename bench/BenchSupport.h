#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// Milliseconds on a steady clock since an arbitrary origin.
double NowMs();

/// The median of the samples (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> Samples);

/// Prints one figure on stdout as "name: value" with two decimals, nothing else on the line.
void PrintFigure(const char* Name, double Value);

/// A folder that lives as long as the object. Throws std::runtime_error when it cannot be made.
class TBenchDir {
public:
    TBenchDir();
    const std::string& Path() const { return FPath; }
    /// Path() + "/" + Relative.
    std::string At(const std::string& Relative) const;
    /// Makes a folder and its parents below Path(); returns its full path.
    std::string MakeDir(const std::string& Relative) const;
    /// Writes a file below Path(), making its folder; returns its full path. Throws
    /// std::runtime_error when it cannot be written.
    std::string WriteFile(const std::string& Relative, const std::string& Bytes) const;

private:
    QTemporaryDir FDir;
    std::string FPath;
};

/// The bytes of a baseline JPEG of Width x Height with detail everywhere (gradients and noise),
/// so that decoding it costs what a photograph's does. Seed varies the picture.
std::string CoverJpegBytes(int Width, int Height, unsigned Seed, int Quality = 90);

/// Makes an MP3 sine tone of Seconds at Path with ffmpeg. Throws std::runtime_error.
void MakeSongFile(const std::string& Path, double Seconds);

/// Runs the event loop, sleeping until events come, until Done() or TimeoutMs passes; returns
/// Done(). Wakes at least every few milliseconds to look at the clock.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs);
