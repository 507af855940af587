/*
 * Finds Tunla's configuration files and reads them without hanging on, or taking in, something
 * that is not a plain file. The path helpers turn the XDG environment variables into folders, and
 * FirstExisting picks the first folder that holds a given name. ReadConfigFile checks kind and
 * size by name, opens the file, checks again on the open descriptor and reads in chunks. A refused
 * file ends as an empty optional, so the caller can go on without it; nothing is kept between
 * calls.
 */
#include "platform/system/ConfigFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Warn(const std::string& FileName, std::string_view Why) {
    std::cerr << "tunla: " << FileName << ": " << Why << ", ignored\n";
}

// Why a name that stat() refused cannot be read.
std::string OpenFailure(const std::string& FileName, int Error) {
    struct stat Link {};
    // stat() gives ENOENT both for a missing name and for a link whose target is missing; lstat()
    // succeeds only for the second.
    if (Error == ENOENT && ::lstat(FileName.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode))
        return "a link to nothing";
    if (Error == ELOOP)
        return "a loop of links";
    return std::strerror(Error);
}

const char* KindOf(mode_t Mode) {
    if (S_ISDIR(Mode))
        return "a folder, not a file";
    if (S_ISFIFO(Mode))
        return "a FIFO, not a file";
    if (S_ISSOCK(Mode))
        return "a socket, not a file";
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return "a device, not a file";
    return nullptr;
}

bool CheckKind(const std::string& FileName, const struct stat& Info) {
    if (!S_ISREG(Info.st_mode)) {
        const char* Kind = KindOf(Info.st_mode);
        Warn(FileName, Kind ? Kind : "not a regular file");
        return false;
    }
    // A file of exactly 1048576 bytes still passes; one byte more is refused.
    if (static_cast<std::size_t>(Info.st_size) > MaxConfigFileSize) {
        Warn(FileName, "bigger than " + std::to_string(MaxConfigFileSize) + " bytes");
        return false;
    }
    return true;
}

} // namespace

std::string XdgConfigHome() {
    const char* Home = std::getenv("XDG_CONFIG_HOME");
    if (Home && *Home == '/')
        return Home;
    const char* User = std::getenv("HOME");
    return std::string(User ? User : "") + "/.config";
}

std::vector<std::string> XdgConfigDirs() {
    const char* Dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view List = Dirs && *Dirs ? Dirs : "/etc/xdg";
    std::vector<std::string> Result;
    while (true) {
        const std::size_t Colon = List.find(':');
        // For "/a::b:/c" the entries are "/a", "", "b" and "/c", of which "/a" and "/c" are kept;
        // at the last one Colon is npos and substr takes the rest.
        const std::string_view Dir = List.substr(0, Colon);
        // Relative entries are invalid in this variable and are ignored.
        if (!Dir.empty() && Dir.front() == '/')
            Result.emplace_back(Dir);
        if (Colon == std::string_view::npos)
            return Result;
        List.remove_prefix(Colon + 1);
    }
}

std::optional<std::string> FirstExisting(const std::vector<std::string>& Dirs,
                                         const std::string& Relative) {
    for (const std::string& Dir : Dirs) {
        const std::string Candidate = Dir + '/' + Relative;
        struct stat Info {};
        if (::lstat(Candidate.c_str(), &Info) == 0)
            return Candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ReadConfigFile(const std::string& FileName) {
    // Looked at before it is opened: opening a device can do something by itself.
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0) {
        Warn(FileName, OpenFailure(FileName, errno));
        return std::nullopt;
    }
    if (!CheckKind(FileName, Info))
        return std::nullopt;
    // Non-blocking, so that a FIFO put in the file's place since cannot hang start-up.
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) {
        Warn(FileName, OpenFailure(FileName, errno));
        return std::nullopt;
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } Closer{Fd};
    // The name may have come to mean another file between stat() and open(), so the same rules are
    // applied to the descriptor, which stays with one file.
    if (::fstat(Fd, &Info) != 0 || !CheckKind(FileName, Info))
        return std::nullopt;
    std::string Text;
    char Buffer[16384];
    for (;;) {
        const ssize_t Count = ::read(Fd, Buffer, sizeof Buffer);
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            Warn(FileName, std::strerror(errno));
            return std::nullopt;
        }
        if (Count == 0)
            return Text;
        Text.append(Buffer, static_cast<std::size_t>(Count));
        // The file can grow after fstat() gave its size, so the text is measured too; it passes
        // the limit by at most one buffer before reading stops.
        if (Text.size() > MaxConfigFileSize) {
            Warn(FileName, "grew past " + std::to_string(MaxConfigFileSize) + " bytes");
            return std::nullopt;
        }
    }
}

std::optional<unsigned> ReadableByOthers(const std::string& FileName) {
    struct stat Info {};
    // Mode 0100644 lets others read and gives 0644, as the mask drops the file type; 0640 gives
    // nothing.
    if (::stat(FileName.c_str(), &Info) != 0 || (Info.st_mode & S_IROTH) == 0)
        return std::nullopt;
    return static_cast<unsigned>(Info.st_mode & 07777);
}
