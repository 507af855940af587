#include "platform/system/FolderListing.h"

#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace {

struct TDirCloser {
    void operator()(DIR* Dir) const { ::closedir(Dir); }
};

// The attribute bits of an entry, or nothing for one that is left out.
std::optional<int> EntryAttributes(DIR* Dir, const dirent& Entry) {
    if (Entry.d_name[0] == '.')
        return std::nullopt; // hidden; "." and ".." too
    switch (Entry.d_type) {
    case DT_DIR:
        return faDirectory;
    case DT_REG:
        return 0;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return std::nullopt; // devices, FIFOs, sockets
    }
    // Only links and file systems that give no type cost a stat: following the link decides
    // what the entry is, and a dangling link or a loop is left out.
    struct stat Info {};
    if (::fstatat(::dirfd(Dir), Entry.d_name, &Info, 0) != 0)
        return std::nullopt;
    if (S_ISDIR(Info.st_mode))
        return faDirectory;
    if (S_ISREG(Info.st_mode))
        return 0;
    return std::nullopt;
}

} // namespace

std::string JoinPath(const std::string& Folder, const std::string& Name) {
    return Folder + '/' + Name;
}

TFolderListing::TFolderListing(const std::string& Path, const TArticles& Articles) {
    const std::string Folder = Path.empty() ? std::string("/") : Path;
    std::unique_ptr<DIR, TDirCloser> Dir(::opendir(Folder.c_str()));
    if (!Dir)
        throw std::system_error(errno, std::generic_category(), Folder);
    for (;;) {
        errno = 0;
        const dirent* Entry = ::readdir(Dir.get());
        if (!Entry) {
            FReadError = errno; // the end, or a failure partway: the entries so far stand
            break;
        }
        if (const auto Attr = EntryAttributes(Dir.get(), *Entry))
            FEntries.push_back({Entry->d_name, *Attr});
    }
    SortByFileManagerOrder(FEntries, Articles);
}

bool TFolderListing::ReadEntry() {
    if (!FStarted)
        FStarted = true;
    else if (FIndex < FEntries.size())
        ++FIndex;
    return FIndex < FEntries.size();
}

bool IsUnreachableError(int Error) {
    switch (Error) {
    case EIO:
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNABORTED:
    case ECONNRESET:
        return true;
    default:
        return false;
    }
}

void SortByFileManagerOrder(std::vector<TSearchRec>& Entries, const TArticles& Articles) {
    const QCollator Collator = NameCollator();

    // One key per name, not a collation per comparison: folders hold tens of thousands.
    std::vector<QCollatorSortKey> Keys;
    Keys.reserve(Entries.size());
    for (const TSearchRec& Entry : Entries) {
        const QString Name = DisplayName(Entry.Name);
        const QStringView Filed = Articles.Skip(Name);
        Keys.push_back(Collator.sortKey(Filed.size() == Name.size() ? Name : Filed.toString()));
    }

    std::vector<std::size_t> Order(Entries.size());
    std::iota(Order.begin(), Order.end(), std::size_t{0});
    std::sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
        const int Compared = Keys[A].compare(Keys[B]);
        return Compared != 0 ? Compared < 0 : Entries[A].Name < Entries[B].Name;
    });

    std::vector<TSearchRec> Sorted;
    Sorted.reserve(Entries.size());
    for (std::size_t Index : Order)
        Sorted.push_back(std::move(Entries[Index]));
    Entries = std::move(Sorted);
}

QString DisplayName(const std::string& Bytes) {
    return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}
