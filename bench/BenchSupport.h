#pragma once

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

/// The bytes of a baseline JPEG of Width x Height with detail everywhere (gradients and noise),
/// so that decoding it costs what a photograph's does. Seed varies the picture.
std::string CoverJpegBytes(int Width, int Height, unsigned Seed, int Quality = 90);

/// Runs the event loop, sleeping until events come, until Done() or TimeoutMs passes; returns
/// Done(). Wakes at least every few milliseconds to look at the clock.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs);

/// Whether the benchmark named Name runs: every one does, unless TUNLA_BENCH_ONLY lists names
/// (separated by commas) and Name is not among them.
bool BenchSelected(const char* Name);
