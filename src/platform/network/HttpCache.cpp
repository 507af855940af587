/*
 * Keeps web answers on disk as pairs of files: a body, and a ".meta" file with its ETag and the
 * body's extension, both named by a hash of the key. A request looks up the pair, asks the server
 * through the caller's fetch function unless the name is already marked as checked, then stores a
 * new body and trims the folder. The mutex guards the checked names and the byte total, and is not
 * held during a fetch. A body's modification time stands for its last use.
 */
#include "platform/network/HttpCache.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What is kept beside a body: its validator, then its name's extension.
const char* const MetaSuffix = ".meta";

struct TMeta {
    std::string ETag, Suffix;
};

// An empty ETag or extension still reads well, since getline succeeds when it takes out the
// newline alone. A file short of its two lines counts as nothing kept.
std::optional<TMeta> ReadMeta(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    TMeta Meta;
    if (!In || !std::getline(In, Meta.ETag) || !std::getline(In, Meta.Suffix))
        return std::nullopt;
    return Meta;
}

// Whole or not at all: a file of another thread, or of a run cut off, is never read half.
bool WriteWhole(const std::string& Path, const std::string& Bytes) {
    // The random number keeps two threads writing the same Path apart. Lying in the same folder,
    // the file can be renamed over the old one in a single step.
    const std::string Temporary =
        Path + ".part" + std::to_string(QRandomGenerator::system()->generate64());
    {
        // The inner block closes the stream before the rename. The flush is tested too, as a full
        // disk may show only then.
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        if (!Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size())) || !Out.flush()) {
            std::error_code Ignored;
            fs::remove(Temporary, Ignored);
            return false;
        }
    }
    std::error_code Error;
    fs::rename(Temporary, Path, Error);
    if (Error)
        fs::remove(Temporary, Error);
    return !Error;
}

void Touch(const std::string& Path) {
    ::utimensat(AT_FDCWD, Path.c_str(), nullptr, 0);
}

// A validator is one line of visible text; anything else is not kept.
std::string CleanETag(const std::string& ETag) {
    // A line break in the validator would push the extension off its line in the meta file. An
    // empty result means the next check goes out without a validator.
    for (char C : ETag)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
            return {};
    return ETag.size() > 512 ? std::string() : ETag;
}

} // namespace

THttpCache::THttpCache(std::string Folder, std::uint64_t MaxBytes, TSuffix Suffix)
    : FFolder(std::move(Folder)), FMaxBytes(MaxBytes), FSuffix(std::move(Suffix)) {}

// Forty hex digits whatever the key holds, so a key with slashes still makes one plain file name.
std::string THttpCache::NameOf(const std::string& Key) const {
    return QCryptographicHash::hash(QByteArray::fromStdString(Key), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

std::string THttpCache::Find(const std::string& Name) const {
    const std::optional<TMeta> Meta = ReadMeta(FFolder + "/" + Name + MetaSuffix);
    if (!Meta)
        return {};
    const std::string Body = FFolder + "/" + Name + Meta->Suffix;
    std::error_code Error;
    return fs::is_regular_file(Body, Error) ? Body : std::string();
}

std::string THttpCache::Kept(const std::string& Key) const {
    return FFolder.empty() ? std::string() : Find(NameOf(Key));
}

std::string THttpCache::File(const std::string& Key, const TFetch& Fetch) {
    if (FFolder.empty())
        throw std::runtime_error("no folder for the cache");
    // Comes before this call writes anything, so the scan does not find the new body, which is
    // added to the total further down.
    Count();
    const std::string Name = NameOf(Key);
    const std::string Kept = Find(Name);
    {
        std::lock_guard Lock(FMutex);
        if (!Kept.empty() && FChecked.count(Name)) {
            Touch(Kept);
            return Kept;
        }
    }
    std::string ETag;
    if (!Kept.empty())
        if (const std::optional<TMeta> Meta = ReadMeta(FFolder + "/" + Name + MetaSuffix))
            ETag = Meta->ETag;
    THttpAnswer Answer;
    try {
        // Called without the lock, as it may wait long on the server; two threads can fetch the
        // same key at once.
        Answer = Fetch(ETag);
    } catch (const EHttpError&) {
        // The copy kept serves while the server cannot be asked.
        if (!Kept.empty())
            return Kept;
        throw;
    }
    if (Answer.Status == 304 && !Kept.empty()) {
        Touch(Kept);
        std::lock_guard Lock(FMutex);
        FChecked.insert(Name);
        return Kept;
    }
    if (Answer.Status != 200)
        throw std::runtime_error("the server answered with status " +
                                 std::to_string(Answer.Status));
    std::error_code Error;
    fs::create_directories(FFolder, Error);
    ::chmod(FFolder.c_str(), 0700);
    const std::string Suffix = FSuffix ? FSuffix(Answer.Body) : std::string();
    const std::string Body = FFolder + "/" + Name + Suffix;
    std::uint64_t Replaced = 0;
    // Measured before the write, which may put the new body over the old one.
    if (!Kept.empty())
        if (const std::uintmax_t Size = fs::file_size(Kept, Error); !Error)
            Replaced = Size;
    // Body before meta: where the extension changes, a reader still follows the old meta file to
    // the old body, which is removed only afterwards.
    if (!WriteWhole(Body, Answer.Body) ||
        !WriteWhole(FFolder + "/" + Name + MetaSuffix,
                    CleanETag(Answer.ETag) + "\n" + Suffix + "\n"))
        throw std::runtime_error("the cache cannot be written");
    if (!Kept.empty() && Kept != Body)
        fs::remove(Kept, Error);
    {
        std::lock_guard Lock(FMutex);
        FChecked.insert(Name);
        // With 1000 bytes counted, an old body of 300 and a new one of 500 give 1200. The min
        // keeps the unsigned total from wrapping when it is smaller than Replaced.
        FBytes = FBytes - std::min(FBytes, Replaced) + Answer.Body.size();
    }
    Trim();
    return Body;
}

void THttpCache::Count() {
    {
        std::lock_guard Lock(FMutex);
        if (FCounted)
            return;
        // Set before the scan, so that one thread alone walks the folder; others go on meanwhile
        // with a total that lacks it.
        FCounted = true;
    }
    std::uint64_t Total = 0;
    std::error_code Error;
    for (fs::directory_iterator It(FFolder, Error), End; !Error && It != End; It.increment(Error))
        if (It->is_regular_file(Error))
            Total += It->file_size(Error);
    std::lock_guard Lock(FMutex);
    FBytes += Total;
}

std::uint64_t THttpCache::Bytes() {
    Count();
    std::lock_guard Lock(FMutex);
    return FBytes;
}

void THttpCache::Trim() {
    {
        std::lock_guard Lock(FMutex);
        if (FBytes <= FMaxBytes)
            return;
    }
    struct TFile {
        fs::path Path;
        fs::file_time_type Used;
        std::uint64_t Size;
    };
    std::vector<TFile> Bodies;
    std::error_code Error;
    for (fs::directory_iterator It(FFolder, Error), End; !Error && It != End; It.increment(Error)) {
        const fs::path Path = It->path();
        // Another thread's file being written is left to it.
        if (Path.extension() == MetaSuffix || !It->is_regular_file(Error) ||
            Path.filename().string().find(".part") != std::string::npos)
            continue;
        Bodies.push_back({Path, It->last_write_time(Error), It->file_size(Error)});
    }
    std::sort(Bodies.begin(), Bodies.end(),
              [](const TFile& A, const TFile& B) { return A.Used < B.Used; });
    // Down to nine tenths, so that the next few files do not each trim again.
    std::lock_guard Lock(FMutex);
    for (const TFile& Body : Bodies) {
        // With a bound of 1000, trimming starts at 1001 bytes and stops at 900 or fewer.
        if (FBytes <= FMaxBytes / 10 * 9)
            break;
        fs::path Meta = Body.Path;
        // ab12.jpg gives ab12.meta, whose stem ab12 is the name FChecked holds.
        Meta.replace_extension(MetaSuffix);
        std::uint64_t Freed = Body.Size;
        if (const std::uintmax_t Size = fs::file_size(Meta, Error); !Error)
            Freed += Size;
        fs::remove(Body.Path, Error);
        fs::remove(Meta, Error);
        FChecked.erase(Meta.stem().string());
        FBytes -= std::min(FBytes, Freed);
    }
}

// A relative XDG_CACHE_HOME is passed over. With an empty folder name, THttpCache::File throws and
// Kept finds nothing.
std::string CacheFolder(const std::string& Name) {
    const char* Cache = std::getenv("XDG_CACHE_HOME");
    if (Cache && *Cache == '/')
        return std::string(Cache) + "/tunla/" + Name;
    const char* Home = std::getenv("HOME");
    if (!Home || !*Home)
        return {};
    return std::string(Home) + "/.cache/tunla/" + Name;
}
