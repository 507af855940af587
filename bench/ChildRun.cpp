#include "ChildRun.h"

#include "BenchSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
constexpr const char* FlushMarker = "qt.widgets.painting: Flushing QRegion";

std::vector<std::string>
MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& Env) {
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

// The child's peak resident memory in KiB, from the kernel's own account of it; 0 when
// unknown. Not ru_maxrss: a child started by posix_spawn (vfork) inherits this process's peak
// across its exec.
long PeakRssKb(pid_t Pid) {
    FILE* Status = std::fopen(("/proc/" + std::to_string(Pid) + "/status").c_str(), "r");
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

} // namespace

TFirstPaint RunToFirstPaint(const std::string& Program,
                            const std::vector<std::pair<std::string, std::string>>& Env,
                            int TimeoutMs) {
    auto Vars = Env;
    Vars.emplace_back("QT_LOGGING_RULES", "*=false;qt.widgets.painting=true");
    Vars.emplace_back("QT_FORCE_STDERR_LOGGING", "1");
    const std::vector<std::string> EnvText = MergedEnvironment(Vars);
    std::vector<char*> EnvPtrs;
    for (const std::string& S : EnvText)
        EnvPtrs.push_back(const_cast<char*>(S.c_str()));
    EnvPtrs.push_back(nullptr);

    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char* Argv[] = {const_cast<char*>(Program.c_str()), nullptr};

    const double Start = NowMs();
    pid_t Pid = -1;
    const int Error = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, EnvPtrs.data());
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    if (Error != 0) {
        ::close(Pipe[0]);
        throw std::runtime_error("cannot start " + Program + ": " + std::strerror(Error));
    }

    std::string Seen;
    double Painted = -1;
    long PeakKb = 0;
    bool Ended = false;
    while (Painted < 0 && !Ended) {
        const int Left = static_cast<int>(Start + TimeoutMs - NowMs());
        if (Left <= 0)
            break;
        pollfd Poll{Pipe[0], POLLIN, 0};
        if (::poll(&Poll, 1, Left) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
        if (Got <= 0) {
            Ended = true;
            break;
        }
        Seen.append(Buffer, static_cast<size_t>(Got));
        if (Seen.find(FlushMarker) != std::string::npos) {
            Painted = NowMs();
            PeakKb = PeakRssKb(Pid);
        }
        // Keep only a tail long enough to hold a marker split across two reads.
        if (Seen.size() > 8192)
            Seen.erase(0, Seen.size() - 256);
    }
    ::kill(Pid, SIGKILL);
    ::close(Pipe[0]);
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    if (Painted < 0)
        throw std::runtime_error(Program + (Ended ? " ended" : " did not paint") +
                                 " before its first painted window");
    if (PeakKb <= 0)
        throw std::runtime_error("no peak memory for " + Program);
    return {Painted - Start, PeakKb};
}
