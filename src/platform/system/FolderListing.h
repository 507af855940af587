#pragma once

#include "platform/base/LetterJump.h"

#include <string>
#include <utility>
#include <vector>

// Attribute bits of a folder entry.
constexpr int faReadOnly = 1;
constexpr int faHidden = 2;
constexpr int faSysFile = 4;
constexpr int faVolumeID = 8;
constexpr int faDirectory = 16;

/// One entry of a folder: its bare name (the file system's bytes) and attribute bits.
struct TSearchRec {
    std::string Name;
    int Attr = 0;
};

/// Joins a folder path and a name with "/", always inserted, also after a trailing "/".
std::string JoinPath(const std::string& Folder, const std::string& Name);

/// The entries of one folder in the order a file manager shows them (case-insensitive, digit
/// runs by value, ties by the bytes, whatever the user's locale), leaving out hidden entries
/// (names starting with ".") and system ones (neither a folder nor a regular file after
/// following links: devices, FIFOs, sockets, dangling links). The empty path lists "/". A name
/// that begins with one of Articles takes its place by the rest of it.
/// Throws std::system_error naming the path when the folder cannot be opened.
class TFolderListing {
public:
    explicit TFolderListing(const std::string& Path, const TArticles& Articles = {});
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;

    /// Advances to the next entry; false at the end.
    bool ReadEntry();
    const TSearchRec& GetEntry() const { return FEntries[FIndex]; }
    /// The error that ended the reading partway (the entries before it stand); 0 for none.
    int ReadError() const { return FReadError; }
    /// The entries, for a listing made on one thread and used on another.
    std::vector<TSearchRec> TakeEntries() { return std::move(FEntries); }

private:
    std::vector<TSearchRec> FEntries;
    int FReadError = 0;
    size_t FIndex = 0;
    bool FStarted = false;
};

/// Whether an error of a listing means the folder's file server is not reachable (gone,
/// unmounted under the program, its handle stale, its link broken) rather than the folder
/// missing or closed to the program.
bool IsUnreachableError(int Error);

/// Sorts names as TFolderListing does (exposed for benchmarks and tests).
void SortByFileManagerOrder(std::vector<TSearchRec>& Entries, const TArticles& Articles = {});

/// A display form of a name or path: UTF-8, invalid bytes shown as replacement characters.
class QString;
QString DisplayName(const std::string& Bytes);
