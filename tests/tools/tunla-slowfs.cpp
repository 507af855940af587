// A file system for the tests that passes a folder through as a file server on a slow or
// sleeping link would: it waits before every look-up, listing, open, and every change (a folder
// made, a file made, flushed, renamed or removed), or stops answering, or fails every request, as
// its control file says at the time of the request:
//   a number     wait that many milliseconds (none without the file; reads never wait)
//   hang         answer nothing, reads and writes neither, until the file says otherwise
//   EIO, ENOTCONN, ESTALE   fail with that error
// Each listing gives every entry's type, as local file systems, NFS and SMB do. The number of
// requests seen so far is kept in the counts file.
//
//   tunla-slowfs SOURCE MOUNTPOINT CONTROL COUNTS     (stays in the foreground)

#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Source, Control;
int CountsFile = -1;
std::atomic<long> Requests{0};

std::string Real(const char* Path) {
    return Source + Path;
}

void WriteCount(long N) {
    char Text[32];
    const int Length = std::snprintf(Text, sizeof Text, "%-20ld\n", N);
    if (CountsFile >= 0)
        (void)::pwrite(CountsFile, Text, static_cast<size_t>(Length), 0);
}

void Count() {
    WriteCount(++Requests);
}

std::string ControlWord() {
    std::ifstream File(Control);
    std::string Word;
    File >> Word;
    return Word;
}

// Waits as the control file says; 0, or the error to fail with.
int Slow() {
    for (;;) {
        const std::string Word = ControlWord();
        if (Word == "hang") {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (Word == "EIO")
            return -EIO;
        if (Word == "ENOTCONN")
            return -ENOTCONN;
        if (Word == "ESTALE")
            return -ESTALE;
        if (!Word.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(Word.c_str())));
        return 0;
    }
}

void* Init(fuse_conn_info* Connection, fuse_config* Config) {
    // Plain listings, as an NFS or SMB server gives: names and types, no attributes.
    Connection->want &= ~FUSE_CAP_READDIRPLUS;
    Config->use_ino = 0;
    return nullptr;
}

int GetAttr(const char* Path, struct stat* Info, fuse_file_info*) {
    Count();
    if (const int Error = Slow())
        return Error;
    return ::lstat(Real(Path).c_str(), Info) == 0 ? 0 : -errno;
}

int ReadLink(const char* Path, char* Buffer, size_t Size) {
    Count();
    if (const int Error = Slow())
        return Error;
    const ssize_t Length = ::readlink(Real(Path).c_str(), Buffer, Size - 1);
    if (Length < 0)
        return -errno;
    Buffer[Length] = '\0';
    return 0;
}

int OpenDir(const char* Path, fuse_file_info* File) {
    Count();
    if (const int Error = Slow())
        return Error;
    DIR* Dir = ::opendir(Real(Path).c_str());
    if (!Dir)
        return -errno;
    File->fh = reinterpret_cast<uint64_t>(Dir);
    return 0;
}

int ReadDir(const char*, void* Buffer, fuse_fill_dir_t Fill, off_t, fuse_file_info* File,
            fuse_readdir_flags) {
    Count();
    if (const int Error = Slow())
        return Error;
    DIR* Dir = reinterpret_cast<DIR*>(File->fh);
    ::rewinddir(Dir);
    while (const dirent* Entry = ::readdir(Dir)) {
        struct stat Type {};
        Type.st_ino = Entry->d_ino;
        Type.st_mode = static_cast<mode_t>(DTTOIF(Entry->d_type));
        if (Fill(Buffer, Entry->d_name, &Type, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* File) {
    Count();
    ::closedir(reinterpret_cast<DIR*>(File->fh));
    return 0;
}

int Open(const char* Path, fuse_file_info* File) {
    Count();
    if (const int Error = Slow())
        return Error;
    const int Fd = ::open(Real(Path).c_str(), File->flags & (O_ACCMODE | O_APPEND | O_TRUNC));
    if (Fd < 0)
        return -errno;
    File->fh = static_cast<uint64_t>(Fd);
    return 0;
}

// Reads are not slowed, so a song plays as it would; a server that hangs or fails does it to
// them too.
int Stalled() {
    for (;;) {
        const std::string Word = ControlWord();
        if (Word != "hang")
            return Word.starts_with('E') ? Slow() : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int Read(const char*, char* Buffer, size_t Size, off_t Offset, fuse_file_info* File) {
    Count();
    if (const int Error = Stalled())
        return Error;
    const ssize_t Got = ::pread(static_cast<int>(File->fh), Buffer, Size, Offset);
    return Got < 0 ? -errno : static_cast<int>(Got);
}

int Write(const char*, const char* Buffer, size_t Size, off_t Offset, fuse_file_info* File) {
    Count();
    if (const int Error = Stalled())
        return Error;
    const ssize_t Done = ::pwrite(static_cast<int>(File->fh), Buffer, Size, Offset);
    return Done < 0 ? -errno : static_cast<int>(Done);
}

int Create(const char* Path, mode_t Mode, fuse_file_info* File) {
    Count();
    if (const int Error = Slow())
        return Error;
    const int Fd = ::open(Real(Path).c_str(), File->flags & (O_ACCMODE | O_CREAT | O_EXCL), Mode);
    if (Fd < 0)
        return -errno;
    File->fh = static_cast<uint64_t>(Fd);
    return 0;
}

int FSync(const char*, int, fuse_file_info* File) {
    Count();
    if (const int Error = Slow())
        return Error;
    return ::fsync(static_cast<int>(File->fh)) == 0 ? 0 : -errno;
}

int FSyncDir(const char*, int, fuse_file_info*) {
    Count();
    return Slow();
}

int MakeDir(const char* Path, mode_t Mode) {
    Count();
    if (const int Error = Slow())
        return Error;
    return ::mkdir(Real(Path).c_str(), Mode) == 0 ? 0 : -errno;
}

int Unlink(const char* Path) {
    Count();
    if (const int Error = Slow())
        return Error;
    return ::unlink(Real(Path).c_str()) == 0 ? 0 : -errno;
}

int Rename(const char* From, const char* To, unsigned int Flags) {
    Count();
    if (Flags != 0)
        return -EINVAL;
    if (const int Error = Slow())
        return Error;
    return ::rename(Real(From).c_str(), Real(To).c_str()) == 0 ? 0 : -errno;
}

int Release(const char*, fuse_file_info* File) {
    Count();
    ::close(static_cast<int>(File->fh));
    return 0;
}

int StatFs(const char*, struct statvfs* Info) {
    Count();
    return ::statvfs(Source.c_str(), Info) == 0 ? 0 : -errno;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tunla-slowfs SOURCE MOUNTPOINT CONTROL COUNTS\n");
        return 2;
    }
    Source = argv[1];
    Control = argv[3];
    CountsFile = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (CountsFile < 0) {
        std::perror(argv[4]);
        return 1;
    }
    WriteCount(0); // the file holds a number from the start
    fuse_operations Operations{};
    Operations.init = Init;
    Operations.getattr = GetAttr;
    Operations.readlink = ReadLink;
    Operations.opendir = OpenDir;
    Operations.readdir = ReadDir;
    Operations.releasedir = ReleaseDir;
    Operations.open = Open;
    Operations.read = Read;
    Operations.write = Write;
    Operations.create = Create;
    Operations.fsync = FSync;
    Operations.fsyncdir = FSyncDir;
    Operations.mkdir = MakeDir;
    Operations.unlink = Unlink;
    Operations.rename = Rename;
    Operations.release = Release;
    Operations.statfs = StatFs;
    char Options[] = "fsname=tunla-slowfs,subtype=tunla-slowfs";
    char* Args[] = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                    Options, nullptr};
    return fuse_main(5, Args, &Operations, nullptr);
}
