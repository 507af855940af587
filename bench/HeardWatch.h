#pragma once

#include <atomic>
#include <string>
#include <thread>

struct mpv_handle;

/// A second client of an mpv core that sees when a file's first audio goes out: the core's
/// "path" names the file and its "audio-pts" is above 0. It asks every millisecond on a thread
/// of its own, so that whoever drives the core may run an event loop meanwhile.
class THeardWatch {
public:
    /// Throws std::runtime_error when mpv refuses another client.
    explicit THeardWatch(mpv_handle* Core);
    ~THeardWatch();
    THeardWatch(const THeardWatch&) = delete;
    THeardWatch& operator=(const THeardWatch&) = delete;

    /// Starts watching for Path's first audio out, for at most TimeoutMs; with Prefix, for the
    /// first audio of a path that starts with it (a stream's address, whose credentials differ
    /// each time).
    void Watch(const std::string& Path, int TimeoutMs, bool Prefix = false);
    /// Whether the watch has ended, heard or not.
    bool Done() const { return FDone; }
    /// Waits for the watch to end; returns when the audio was first seen (NowMs), or -1.
    double Heard();

private:
    mpv_handle* FClient = nullptr;
    std::thread FThread;
    std::atomic<bool> FDone{true};
    double FHeard = -1;
};
