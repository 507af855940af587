#include "platform/system/StateFile.h"

#include "platform/system/Background.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Throw(const std::string& Path, int Error = errno) {
    throw std::system_error(Error, std::generic_category(), Path);
}

// Closes on every way out; the temporary file is removed unless kept.
class TFile {
public:
    explicit TFile(int Fd = -1) : FFd(Fd) {}
    ~TFile() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FRemove.empty())
            ::unlink(FRemove.c_str());
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Fd() const { return FFd; }
    void RemoveUnlessKept(std::string Path) { FRemove = std::move(Path); }
    void Keep() { FRemove.clear(); }
    // Linux closes the descriptor even when close is interrupted: never retried.
    int Close() {
        const int Result = ::close(FFd);
        FFd = -1;
        return Result;
    }

private:
    int FFd;
    std::string FRemove;
};

void WriteAll(int Fd, std::string_view Bytes, const std::string& Path) {
    while (!Bytes.empty()) {
        const ssize_t Done = ::write(Fd, Bytes.data(), Bytes.size());
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done < 0)
            Throw(Path);
        Bytes.remove_prefix(static_cast<std::size_t>(Done));
    }
}

void Sync(int Fd, const std::string& Path) {
    int Result;
    do
        Result = ::fsync(Fd);
    while (Result != 0 && errno == EINTR);
    // Some file systems cannot sync a folder; the rename is done all the same.
    if (Result != 0 && errno != EINVAL)
        Throw(Path);
}

// Every missing folder of Dir, for the user alone; those that exist are left as they are.
void MakeFolders(const std::string& Dir) {
    for (std::size_t Slash = Dir.find('/', 1);; Slash = Dir.find('/', Slash + 1)) {
        const std::string Part = Dir.substr(0, Slash);
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            Throw(Part);
        if (Slash == std::string::npos)
            return;
    }
}

// Temporary files are named ".NAME.HOST.PID-XXXXXX", so that every writer knows its own: the
// other programs that keep the same file (another Tunla of the user, on this machine or another
// one sharing the folder) never touch a temporary file of a writer that still runs.
std::string HostName() {
    char Name[256] = {};
    if (::gethostname(Name, sizeof Name - 1) != 0 || !*Name)
        return "localhost";
    std::string Host = Name;
    for (char& C : Host)
        if (C == '/')
            C = '_';
    return Host;
}

// The temporary files left by writers of this machine that were killed, whose process has
// gone; and those of the earlier name, ".NAME.XXXXXX", whose writer held a lock on its own.
void RemoveStrays(const std::string& Dir, const std::string& Prefix, const std::string& Own) {
    const std::unique_ptr<DIR, int (*)(DIR*)> Folder(::opendir(Dir.c_str()), ::closedir);
    if (!Folder)
        return;
    while (const dirent* Entry = ::readdir(Folder.get())) {
        const std::string_view Name = Entry->d_name;
        const std::string Path = Dir + "/" + std::string(Name);
        if (Name.size() > Own.size() + 7 && Name.substr(0, Own.size()) == Own) {
            // NAME.HOST.PID-XXXXXX: what lies between HOST. and the last seven is the PID.
            const std::string_view Pid = Name.substr(Own.size(), Name.size() - Own.size() - 7);
            if (Name[Name.size() - 7] != '-' || Pid.empty() ||
                Pid.find_first_not_of("0123456789") != std::string_view::npos || Pid.size() > 9)
                continue;
            const pid_t Writer = static_cast<pid_t>(std::stol(std::string(Pid)));
            if (Writer != ::getpid() && ::kill(Writer, 0) != 0 && errno == ESRCH)
                ::unlink(Path.c_str());
            continue;
        }
        if (Name.size() != Prefix.size() + 6 || Name.substr(0, Prefix.size()) != Prefix)
            continue;
        const TFile Stray(::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (Stray.Fd() >= 0 && ::flock(Stray.Fd(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(Path.c_str());
    }
}

} // namespace

std::string StateFilePath(const std::string& Name) {
    const char* State = std::getenv("XDG_STATE_HOME");
    if (State && *State == '/')
        return std::string(State) + "/tunla/" + Name;
    const char* Home = std::getenv("HOME");
    if (!Home || !*Home)
        return {};
    return std::string(Home) + "/.local/state/tunla/" + Name;
}

std::string RuntimeFolderPath() {
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    return Runtime && *Runtime == '/' ? std::string(Runtime) + "/tunla" : std::string();
}

std::string RuntimeFolder() {
    const std::string Folder = RuntimeFolderPath();
    if (Folder.empty() || (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST))
        return {};
    return Folder;
}

std::optional<std::string> ReadStateFile(const std::string& Path, std::size_t MaxBytes) {
    // Non-blocking, so that a FIFO in the file's place is refused rather than waited on.
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (Fd < 0)
        Throw(Path);
    const TFile File(Fd);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0)
        Throw(Path);
    if (S_ISDIR(Info.st_mode))
        Throw(Path, EISDIR);
    if (!S_ISREG(Info.st_mode))
        Throw(Path + ": not a regular file", EINVAL);
    const auto TooBig = [&] {
        Throw(Path + ": more than " + std::to_string(MaxBytes) + " bytes", EFBIG);
    };
    if (static_cast<std::size_t>(Info.st_size) > MaxBytes)
        TooBig();
    // The size is read again as it goes: the file may grow meanwhile.
    std::string Text;
    std::vector<char> Buffer(64 * 1024);
    while (true) {
        const ssize_t Done = ::read(Fd, Buffer.data(), Buffer.size());
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done < 0)
            Throw(Path);
        if (Done == 0)
            return Text;
        Text.append(Buffer.data(), static_cast<std::size_t>(Done));
        if (Text.size() > MaxBytes)
            TooBig();
    }
}

void WriteFileAtomically(const std::string& Path, std::string_view Contents) {
    const std::size_t Slash = Path.rfind('/');
    const std::string Dir = Slash == std::string::npos ? "."
                            : Slash == 0               ? "/"
                                                       : Path.substr(0, Slash);
    const std::string Prefix =
        "." + (Slash == std::string::npos ? Path : Path.substr(Slash + 1)) + ".";
    if (Slash != std::string::npos && Slash != 0)
        MakeFolders(Dir);
    const std::string Own = Prefix + HostName() + ".";
    RemoveStrays(Dir, Prefix, Own);

    std::string Temporary = Dir + "/" + Own + std::to_string(::getpid()) + "-XXXXXX";
    TFile File(::mkostemp(Temporary.data(), O_CLOEXEC));
    if (File.Fd() < 0)
        Throw(Path);
    File.RemoveUnlessKept(Temporary);
    WriteAll(File.Fd(), Contents, Path);
    Sync(File.Fd(), Path);
    if (::rename(Temporary.c_str(), Path.c_str()) != 0)
        Throw(Path);
    File.Keep();
    if (File.Close() != 0 && errno != EINTR)
        Throw(Path);

    int DirFd;
    do
        DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (DirFd < 0 && errno == EINTR);
    if (DirFd < 0)
        Throw(Dir);
    const TFile Folder(DirFd);
    Sync(DirFd, Dir);
}

void OverwriteFile(const std::string& Path, std::string_view Contents) {
    // Non-blocking, so that a FIFO in the file's place is refused rather than waited on.
    int Fd;
    do
        Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        Throw(Path);
    TFile File(Fd);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0)
        Throw(Path);
    if (!S_ISREG(Info.st_mode))
        Throw(Path + ": not a regular file", EINVAL);
    WriteAll(Fd, Contents, Path);
    if (static_cast<std::size_t>(Info.st_size) > Contents.size() &&
        ::ftruncate(Fd, static_cast<off_t>(Contents.size())) != 0)
        Throw(Path);
    if (File.Close() != 0 && errno != EINTR)
        Throw(Path);
}

struct TStateWriter::TShared {
    const std::string Path, PositionsPath;
    // Guarded by Lock. Warned and Written are the thread's own.
    std::mutex Lock;
    std::condition_variable Changed;
    std::optional<std::string> Waiting, PositionsWaiting;
    bool Writing = false;
    bool Stopping = false;
    bool Ended = false;
    bool Warned = false;
    // The state file's last contents (or, before any, the file found) are on disk.
    bool Written = true;
};

TStateWriter::TStateWriter(std::string Path, std::string PositionsPath)
    : FShared(std::make_shared<TShared>(std::move(Path), std::move(PositionsPath))),
      FThread([Shared = FShared] { Run(Shared); }) {}

TStateWriter::~TStateWriter() {
    std::unique_lock Lock(FShared->Lock);
    FShared->Stopping = true;
    FShared->Changed.notify_all();
    const bool Ended =
        !FStuck && FShared->Changed.wait_for(Lock, EndBound, [this] { return FShared->Ended; });
    Lock.unlock();
    if (Ended)
        FThread.join();
    else
        FThread.detach();
}

const std::string& TStateWriter::Path() const {
    return FShared->Path;
}

void TStateWriter::Write(std::string Contents) {
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->Waiting = std::move(Contents);
        FShared->PositionsWaiting.reset();
    }
    FShared->Changed.notify_all();
}

void TStateWriter::WritePositions(std::string Contents) {
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->PositionsWaiting = std::move(Contents);
    }
    FShared->Changed.notify_all();
}

void TStateWriter::Flush() {
    std::unique_lock Lock(FShared->Lock);
    FShared->Changed.wait(Lock, [this] {
        return !FShared->Waiting && !FShared->PositionsWaiting && !FShared->Writing;
    });
}

bool TStateWriter::Flush(std::chrono::milliseconds Bound) {
    std::unique_lock Lock(FShared->Lock);
    if (FShared->Changed.wait_for(Lock, Bound, [this] {
            return !FShared->Waiting && !FShared->PositionsWaiting && !FShared->Writing;
        }))
        return true;
    FStuck = true;
    return false;
}

void TStateWriter::Run(const std::shared_ptr<TShared>& Shared) {
    Background::NameThread("tunla-state");
    std::unique_lock Lock(Shared->Lock);
    while (true) {
        Shared->Changed.wait(
            Lock, [&] { return Shared->Waiting || Shared->PositionsWaiting || Shared->Stopping; });
        if (!Shared->Waiting && !Shared->PositionsWaiting) {
            Shared->Ended = true;
            Shared->Changed.notify_all();
            return;
        }
        // The state file first: the positions go on from it.
        const bool Positions = !Shared->Waiting;
        std::optional<std::string>& Next = Positions ? Shared->PositionsWaiting : Shared->Waiting;
        const std::string Contents = std::move(*Next);
        Next.reset();
        Shared->Writing = true;
        Lock.unlock();

        const std::string& Path = Positions ? Shared->PositionsPath : Shared->Path;
        std::string Failure;
        try {
            if (!Positions)
                WriteFileAtomically(Path, Contents);
            else if (Shared->Written && !Path.empty())
                OverwriteFile(Path, Contents);
        } catch (const std::system_error& Error) {
            Failure = Error.code().message();
        } catch (const std::exception& Error) {
            Failure = Error.what();
        }
        if (!Positions)
            Shared->Written = Failure.empty();
        if (Failure.empty()) {
            Shared->Warned = false;
        } else if (!Shared->Warned) {
            Shared->Warned = true;
            std::cerr << "tunla: cannot write the state file " + Path + ": " + Failure + "\n";
        }

        Lock.lock();
        Shared->Writing = false;
        Shared->Changed.notify_all();
    }
}
