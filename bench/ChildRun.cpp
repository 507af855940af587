/*
 * Starts a program with its standard error on a pipe and measures it from outside, through that
 * log and through /proc. TChild spawns the process and buffers its log; WaitForLine searches the
 * log, while Drain discards it so that the child does not block on a full pipe. TThreadMeter takes
 * a baseline when built and reports what each thread used between then and the last Sample.
 * TChildSettings lays out a music folder and configuration for a child, and RunToFirstPaint and
 * PeakRssAfter run a child through one whole measurement, throwing if it ends too early.
 */
#include "ChildRun.h"

#include "XServer.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Qt's widget repaint manager logs this just before it hands a painted top level to the
// window system; nothing reaches the screen before it.
constexpr std::string_view FlushMarker = "qt.widgets.painting: Flushing QRegion";

// This process's environment with Env laid over it. The map keeps one value for each name and the
// last one written wins, so a name repeated within Env takes its later value.
std::vector<std::string> MergedEnvironment(const TChildEnv& Env) {
    std::map<std::string, std::string> Vars;
    for (char** E = environ; *E; ++E) {
        const std::string Entry = *E;
        const auto Eq = Entry.find('=');
        if (Eq != std::string::npos)
            Vars[Entry.substr(0, Eq)] = Entry.substr(Eq + 1);
    }
    for (const auto& [Name, Value] : Env)
        Vars[Name] = Value;
    std::vector<std::string> Out;
    for (const auto& [Name, Value] : Vars)
        Out.push_back(Name + "=" + Value);
    return Out;
}

} // namespace

TChild::TChild(const std::string& Program, const TChildEnv& Env,
               const std::vector<std::string>& Args) {
    // The painting log tells when the first frame leaves; a child's own Env may turn it off.
    TChildEnv Vars = {{"QT_LOGGING_RULES", "*=false;qt.widgets.painting=true"},
                      {"QT_FORCE_STDERR_LOGGING", "1"}};
    // Env goes behind the defaults, so that its values replace them in the merge.
    Vars.insert(Vars.end(), Env.begin(), Env.end());
    const std::vector<std::string> EnvText = MergedEnvironment(Vars);
    // These pointers lead into EnvText's strings, which must stay unchanged until posix_spawn has
    // returned.
    std::vector<char*> EnvPtrs;
    for (const std::string& S : EnvText)
        EnvPtrs.push_back(const_cast<char*>(S.c_str()));
    EnvPtrs.push_back(nullptr);

    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 makes as
    // its stderr. With the write end closed here too, a read reports end of file once nobody holds
    // that stderr any more.
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> Argv = {const_cast<char*>(Program.c_str())};
    for (const std::string& Arg : Args)
        Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);

    // Taken before the spawn, so that times counted from StartMs include creating the process.
    FStart = NowMs();
    const int Error =
        posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), EnvPtrs.data());
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (Error != 0) {
        ::close(Pipe[0]);
        throw std::runtime_error("cannot start " + Program + ": " + std::strerror(Error));
    }
    FLog = Pipe[0];
}

// A child still running is killed outright, and waiting for it afterwards leaves no zombie behind.
TChild::~TChild() {
    ::kill(FPid, SIGKILL);
    ::close(FLog);
    int Status = 0;
    while (::waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
    }
}

// Waits for log output until UntilMs and appends at most one buffer of it to FPending. False means
// that the log has ended or the time is up; true means only that the caller may go on, as it is
// also returned when the wait brought nothing. A wait of 1500.25 ms becomes 1 s and 500250000 ns.
bool TChild::ReadSome(double UntilMs) {
    if (FEnded)
        return false;
    const double Left = UntilMs - NowMs();
    if (Left <= 0)
        return false;
    // Below a millisecond too: the benchmarks poll the X server between reads.
    const timespec Wait{static_cast<time_t>(Left / 1000),
                        static_cast<long>(std::fmod(Left, 1000.0) * 1e6)};
    pollfd Poll{FLog, POLLIN, 0};
    if (::ppoll(&Poll, 1, &Wait, nullptr) <= 0)
        return true;
    char Buffer[4096];
    const ssize_t Got = ::read(FLog, Buffer, sizeof Buffer);
    // End of file and a read error both count as the child's end, and FEnded stays set from then
    // on.
    if (Got <= 0) {
        FEnded = true;
        return false;
    }
    FPending.append(Buffer, static_cast<size_t>(Got));
    return true;
}

// Returns the time at which the first line holding all the Needles was noticed, or -1 once the log
// ends or UntilMs passes. Lines up to and including the match are dropped, so a second call
// continues behind it.
double TChild::WaitForLine(const std::vector<std::string_view>& Needles, double UntilMs) {
    for (;;) {
        // Read before the search, so that scanning the buffer does not add to the time reported.
        const double At = NowMs();
        size_t LineStart = 0;
        for (size_t End; (End = FPending.find('\n', LineStart)) != std::string::npos;
             LineStart = End + 1) {
            const std::string_view Line(FPending.data() + LineStart, End - LineStart);
            bool All = true;
            for (const std::string_view Needle : Needles)
                All = All && Line.find(Needle) != std::string_view::npos;
            if (All) {
                FPending.erase(0, End + 1);
                return At;
            }
        }
        // Whole lines without a match are done with; an unfinished last line stays, for the next
        // read to complete.
        FPending.erase(0, LineStart);
        if (!ReadSome(UntilMs) && (FEnded || NowMs() >= UntilMs))
            return -1;
    }
}

// Lines that arrive in the meantime are lost to a later WaitForLine, but an unfinished one is kept
// so that it can still match when its rest comes. Returns early, with false, when the log ends.
bool TChild::Drain(double UntilMs) {
    while (ReadSome(UntilMs))
        if (const auto Last = FPending.rfind('\n'); Last != std::string::npos)
            FPending.erase(0, Last + 1);
    return !FEnded;
}

long TChild::PeakRssKb() const {
    // Not ru_maxrss: a child started by posix_spawn (vfork) inherits this process's peak
    // across its exec.
    FILE* Status = std::fopen(("/proc/" + std::to_string(FPid) + "/status").c_str(), "r");
    if (!Status)
        return 0;
    long Kb = 0;
    char Line[256];
    while (std::fgets(Line, sizeof Line, Status))
        if (std::sscanf(Line, "VmHWM: %ld kB", &Kb) == 1)
            break;
    std::fclose(Status);
    return Kb;
}

// User and system time of the whole process so far, or -1 when it cannot be read. After + 2 steps
// over the ')' and the blank to the state letter, the third field; skipping eleven fields from
// there leads to the 14th and 15th, which count clock ticks. At 100 ticks a second, 250 ticks make
// 2.5 s.
double TChild::CpuSeconds() const {
    FILE* Stat = std::fopen(("/proc/" + std::to_string(FPid) + "/stat").c_str(), "r");
    if (!Stat)
        return -1;
    char Line[1024];
    const bool Read = std::fgets(Line, sizeof Line, Stat) != nullptr;
    std::fclose(Stat);
    // The name in parentheses may hold blanks; the fields counted follow its last ')'.
    const char* After = Read ? std::strrchr(Line, ')') : nullptr;
    unsigned long User = 0, System = 0;
    if (!After || std::sscanf(After + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                              &User, &System) != 2)
        return -1;
    return static_cast<double>(User + System) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

namespace {

/// The value of a "Name: value" line of a /proc status file; -1 when missing.
long StatusField(const std::string& File, const char* Name) {
    FILE* Status = std::fopen(File.c_str(), "r");
    if (!Status)
        return -1;
    // The colon must follow the name directly, so that a longer name with the same beginning does
    // not match. strtol skips the blanks before the number and stops at the unit.
    const size_t Length = std::strlen(Name);
    long Value = -1;
    char Line[256];
    while (std::fgets(Line, sizeof Line, Status))
        if (std::strncmp(Line, Name, Length) == 0 && Line[Length] == ':') {
            Value = std::strtol(Line + Length + 1, nullptr, 10);
            break;
        }
    std::fclose(Status);
    return Value;
}

// One folder for each thread, named by its id; empty when the process is gone.
std::vector<std::string> TaskFolders(pid_t Pid) {
    std::vector<std::string> Tasks;
    const std::string Root = "/proc/" + std::to_string(Pid) + "/task";
    if (DIR* Dir = ::opendir(Root.c_str())) {
        while (const dirent* Entry = ::readdir(Dir))
            if (Entry->d_name[0] != '.')
                Tasks.push_back(Root + "/" + Entry->d_name);
        ::closedir(Dir);
    }
    return Tasks;
}

} // namespace

// A missing field reads as 0 here, not as -1.
long TChild::RssAnonKb() const {
    return std::max(0L, StatusField("/proc/" + std::to_string(FPid) + "/status", "RssAnon"));
}

// The first sample is the baseline. A thread that appears later has no entry in FStart and is
// counted from zero.
TThreadMeter::TThreadMeter(pid_t Pid) : FPid(Pid) {
    Sample();
    FStart = FLast;
}

// Counts are totals since the thread began, so a new sample overwrites the old one. A thread that
// has ended keeps its last count in FLast, and what it ran after that sample is not seen;
// short-lived threads therefore need frequent samples.
void TThreadMeter::Sample() {
    for (const std::string& Task : TaskFolders(FPid)) {
        FILE* Stat = std::fopen((Task + "/schedstat").c_str(), "r");
        if (!Stat)
            continue;
        TCount Count;
        long long Waited = 0;
        const bool Read = std::fscanf(Stat, "%lld %lld %lld", &Count.Ns, &Waited, &Count.Runs) == 3;
        std::fclose(Stat);
        if (!Read)
            continue;
        const long Id = std::strtol(Task.c_str() + Task.rfind('/') + 1, nullptr, 10);
        FLast[Id] = Count;
        // The name is read only when the thread is first seen; a later renaming goes unnoticed.
        if (!FNames.contains(Id)) {
            std::ifstream Comm(Task + "/comm");
            std::getline(Comm, FNames[Id]);
        }
    }
}

// Threads of the same name are added up, and the busiest name comes first. 12300000 ns in 45 runs
// under the name "worker" read "worker 12.3 ms/45".
std::string TThreadMeter::ByThread() const {
    std::map<std::string, TCount> ByName;
    for (const auto& [Id, Count] : FLast) {
        const TCount Start = FStart.contains(Id) ? FStart.at(Id) : TCount{};
        TCount& Sum = ByName[FNames.contains(Id) ? FNames.at(Id) : "?"];
        Sum.Ns += Count.Ns - Start.Ns;
        Sum.Runs += Count.Runs - Start.Runs;
    }
    std::vector<std::pair<std::string, TCount>> Sorted(ByName.begin(), ByName.end());
    std::sort(Sorted.begin(), Sorted.end(),
              [](const auto& A, const auto& B) { return A.second.Ns > B.second.Ns; });
    std::string Text;
    char Part[128];
    for (const auto& [Name, Count] : Sorted) {
        std::snprintf(Part, sizeof Part, "%s%s %.1f ms/%lld", Text.empty() ? "" : ", ",
                      Name.c_str(), Count.Ns / 1e6, Count.Runs);
        Text += Part;
    }
    return Text;
}

double TThreadMeter::CpuSeconds() const {
    long long Ns = 0;
    for (const auto& [Id, Count] : FLast)
        Ns += Count.Ns - (FStart.contains(Id) ? FStart.at(Id).Ns : 0);
    return static_cast<double>(Ns) / 1e9;
}

long TThreadMeter::Runs() const {
    long long Runs = 0;
    for (const auto& [Id, Count] : FLast)
        Runs += Count.Runs - (FStart.contains(Id) ? FStart.at(Id).Runs : 0);
    return static_cast<long>(Runs);
}

// On Linux the main thread's id is the process id, so FPid finds it among the threads.
long TThreadMeter::MainRuns() const {
    if (!FLast.contains(FPid) || !FStart.contains(FPid))
        return 0;
    return static_cast<long>(FLast.at(FPid).Runs - FStart.at(FPid).Runs);
}

// The kernel cuts thread names to 15 characters, so a longer Prefix finds nothing.
bool TChild::HasThread(std::string_view Prefix) const {
    for (const std::string& Task : TaskFolders(FPid)) {
        FILE* Comm = std::fopen((Task + "/comm").c_str(), "r");
        if (!Comm)
            continue;
        char Name[64] = {};
        const bool Read = std::fgets(Name, sizeof Name, Comm) != nullptr;
        std::fclose(Comm);
        if (Read && std::string_view(Name).substr(0, Prefix.size()) == Prefix)
            return true;
    }
    return false;
}

// Artists = 2 makes "Artist 1/Album" and "Artist 2/Album", without any files in them; Extra is
// appended to the settings as it stands.
TChildSettings::TChildSettings(int Artists, const std::string& Extra) {
    const std::string Root = FDir.MakeDir("music");
    for (int I = 1; I <= Artists; ++I)
        FDir.MakeDir("music/Artist " + std::to_string(I) + "/Album");
    FDir.WriteFile("config/tunla/tunla.reg", SettingsFor(Root) + Extra);
    FDir.WriteFile("config/tunla/mpv.conf", "ao=null\n");
}

TChildSettings::TChildSettings(const std::vector<std::string>& Artists, const std::string& Extra) {
    const std::string Root = FDir.MakeDir("music");
    for (const std::string& Artist : Artists)
        FDir.MakeDir("music/" + Artist);
    FDir.WriteFile("config/tunla/tunla.reg", SettingsFor(Root) + Extra);
    FDir.WriteFile("config/tunla/mpv.conf", "ao=null\n");
}

// Both configuration variables point into FDir, which keeps the user's and the system's own
// settings out of the measurement.
TChildEnv TChildSettings::Env() const {
    return {{"XDG_CONFIG_DIRS", FDir.At("config")},
            {"XDG_CONFIG_HOME", FDir.At("config")},
            {"XDG_STATE_HOME", FDir.At("state")},
            {"XDG_RUNTIME_DIR", FDir.Path()}};
}

// With a Meter the wait is cut into slices of 20 ms with a sample after each: 50 ms are sampled at
// about 20, 40 and 50. Without one it is a single long Drain.
void DrainUntil(TChild& Child, double UntilMs, TThreadMeter* Meter) {
    for (;;) {
        const double Now = NowMs();
        if (Now >= UntilMs)
            break;
        if (!Child.Drain(Meter ? std::min(UntilMs, Now + 20) : UntilMs))
            throw std::runtime_error("the child ended");
        if (Meter)
            Meter->Sample();
    }
}

// Looks every 20 ms, for 10 s at most, and keeps emptying the child's log in between.
void ReachScreen(TXServer& X, TChild& Child, const char* Screen) {
    const double Until = NowMs() + 10000;
    while (!X.FocusIsOn(Screen)) {
        if (NowMs() >= Until)
            throw std::runtime_error(std::string("never reached ") + Screen);
        DrainUntil(Child, NowMs() + 20);
    }
}

// Relies on the painting log: an Env that sets QT_LOGGING_RULES without it makes this throw after
// TimeoutMs.
TFirstPaint RunToFirstPaint(const std::string& Program, const TChildEnv& Env, int TimeoutMs) {
    TChild Child(Program, Env);
    const double Painted = Child.WaitForLine({FlushMarker}, Child.StartMs() + TimeoutMs);
    if (Painted < 0)
        throw std::runtime_error(Program + " ended or did not paint within its time");
    // Must be read while Child is alive, since its memory figures in /proc go away with it.
    const long PeakKb = Child.PeakRssKb();
    if (PeakKb <= 0)
        throw std::runtime_error("no peak memory for " + Program);
    return {Painted - Child.StartMs(), PeakKb};
}

long PeakRssAfter(const std::string& Program, const TChildEnv& Env, int AfterMs) {
    TChild Child(Program, Env);
    if (!Child.Drain(Child.StartMs() + AfterMs))
        throw std::runtime_error(Program + " ended before its memory was read");
    const long PeakKb = Child.PeakRssKb();
    if (PeakKb <= 0)
        throw std::runtime_error("no peak memory for " + Program);
    return PeakKb;
}

// Looks in the folder of the running executable, which Qt knows only once a QCoreApplication
// exists.
std::string BuiltProgram(const char* Name) {
    return (QCoreApplication::applicationDirPath() + "/" + QString::fromUtf8(Name)).toStdString();
}
