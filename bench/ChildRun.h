#pragma once

#include "TestSupport.h"

#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

/// Environment variables set for a child on top of this process's own.
using TChildEnv = std::vector<std::pair<std::string, std::string>>;

/// A program started with Args, the environment plus Env, and the Qt widget painting
/// log on its standard error, which this side reads line by line. Killed and reaped when
/// destroyed.
class TChild {
public:
    /// Throws std::runtime_error when the program cannot be started.
    TChild(const std::string& Program, const TChildEnv& Env,
           const std::vector<std::string>& Args = {});
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    /// When the child was started (NowMs, taken just before).
    double StartMs() const { return FStart; }
    /// Reads the log until a line holding every one of Needles comes; returns when it was read
    /// (NowMs), or -1 when the child ends or UntilMs (NowMs) passes first.
    double WaitForLine(const std::vector<std::string_view>& Needles, double UntilMs);
    /// Reads and drops the log until UntilMs, so that the child never blocks on a full pipe.
    /// Returns false once the child has ended.
    bool Drain(double UntilMs);
    /// The child's peak resident memory so far in KiB, from the kernel's own account of it; 0
    /// when unknown.
    long PeakRssKb() const;
    /// The processor time the child has used so far, in seconds, all its threads together;
    /// -1 when unknown.
    double CpuSeconds() const;
    /// The child's anonymous resident memory now (RssAnon) in KiB; 0 when unknown.
    long RssAnonKb() const;
    /// Whether one of the child's threads has a name that starts with Prefix.
    bool HasThread(std::string_view Prefix) const;
    pid_t Pid() const { return FPid; }

private:
    /// Reads what comes until UntilMs; false at the end of the log or when UntilMs passes.
    bool ReadSome(double UntilMs);

    pid_t FPid = -1;
    int FLog = -1;
    double FStart = 0;
    bool FEnded = false;
    std::string FPending; // the log read so far, from the start of a line not yet looked at
};

/// The processor time and the runs (each time a thread is put on a core: a thread that sleeps
/// and wakes runs once more) of a process's threads from the moment this is made, threads that
/// end meanwhile included up to their last sample: sample often.
class TThreadMeter {
public:
    explicit TThreadMeter(pid_t Pid);
    void Sample();
    double CpuSeconds() const;
    long Runs() const;
    /// The main thread's (for a Qt program, the user-interface thread's).
    long MainRuns() const;
    /// Milliseconds and runs by thread name, most time first: "name 1.2 ms/34, ...".
    std::string ByThread() const;

private:
    struct TCount {
        long long Ns = 0, Runs = 0;
    };
    pid_t FPid;
    std::map<long, TCount> FStart, FLast; // by thread id
    std::map<long, std::string> FNames;
};

/// A music root of a few hundred artists and the program's settings naming it, with mpv's null
/// output, for the program run as a child; removed with the object.
class TChildSettings {
public:
    /// Extra: more lines for the settings' key ("FillScreen"=dword:00000001).
    explicit TChildSettings(int Artists, const std::string& Extra = {});
    /// The same with empty artist folders of these names.
    TChildSettings(const std::vector<std::string>& Artists, const std::string& Extra);
    /// The music root.
    std::string Root() const { return FDir.At("music"); }
    /// XDG_CONFIG_DIRS, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR pointing here.
    TChildEnv Env() const;

private:
    TTempDir FDir;
};

class TXServer;

/// Reads and drops the child's log until UntilMs (NowMs), sampling Meter (when given) every few
/// milliseconds. Throws std::runtime_error when the child ends first.
void DrainUntil(TChild& Child, double UntilMs, TThreadMeter* Meter = nullptr);

/// Waits, reading the child's log, until the window named Screen holds X's input focus. Throws
/// std::runtime_error when it does not within 10 s.
void ReachScreen(TXServer& X, TChild& Child, const char* Screen);

/// What one run of a child program to its first painted window cost.
struct TFirstPaint {
    double Ms = 0;     // from just before the start to the first flush of a painted window
    long MaxRssKb = 0; // the child's peak resident memory up to then
};

/// Runs Program (see TChild) until the log's first flush of a top-level window: the moment the
/// first painted frame leaves the program. Throws std::runtime_error when it cannot be
/// started, ends first, or does not paint within TimeoutMs.
TFirstPaint RunToFirstPaint(const std::string& Program, const TChildEnv& Env, int TimeoutMs);

/// The peak resident memory of Program (see TChild) in KiB, read AfterMs after its start.
/// Throws std::runtime_error when it cannot be started or ends first.
long PeakRssAfter(const std::string& Program, const TChildEnv& Env, int AfterMs);

/// The absolute path of a program built beside this one.
std::string BuiltProgram(const char* Name);
