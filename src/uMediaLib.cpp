/*
 * Builds a tree of picture or video folders in two steps: a reader walks the disk and returns
 * plain listings, then Take makes folder and file items from them. The reader carries only a path
 * and the shared list of types, so it can run apart from the items. TTreeWalk keeps the folders
 * that directly hold a matching file, MakeChildren hands each new folder its own part of the
 * listing, and the folder filters that part again through AcceptEntry.
 */
#include "uMediaLib.h"

#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool HasType(const std::string& Name, const std::vector<std::string>& Types) {
    // Only the text after the last dot counts, so "trip.old.jpg" has the type "jpg". A name that
    // starts with its only dot, such as ".jpg", has a type here too, though Stem leaves it whole.
    const auto Dot = Name.rfind('.');
    if (Dot == std::string::npos)
        return false;
    const std::string_view Extension = std::string_view(Name).substr(Dot + 1);
    for (const std::string& Type : Types)
        if (Type.size() == Extension.size() &&
            std::equal(Type.begin(), Type.end(), Extension.begin(),
                       [](char A, char B) { return AsciiLower(A) == AsciiLower(B); }))
            return true;
    return false;
}

bool IsFolderEntry(const TSearchRec& Entry) {
    return (Entry.Attr & faDirectory) != 0;
}

/// The walk of a media tree, depth first, each folder's entries in listing order.
class TTreeWalk {
public:
    // Both are kept by reference and must outlive the walk. The folders seen and their count are
    // kept per object, so each walk needs a new one.
    TTreeWalk(const std::vector<std::string>& Types, TFolderRead& Read)
        : FTypes(Types), FRead(Read) {}

    void Visit(const std::string& Path, const std::string& Name, int Depth) {
        // A link back up the tree would otherwise be walked until the depth runs out.
        struct stat Info {};
        // stat follows links, so a link and its target share one device and inode number. A folder
        // that stat fails on is still listed, which lets the listing report it as unreachable.
        if (::stat(Path.c_str(), &Info) == 0 && !FSeen.emplace(Info.st_dev, Info.st_ino).second)
            return;
        // Folders without matching files count as well, since the limit bounds the work and not
        // the result.
        if (++FFolders > TMediaLibrary::MaxFolders)
            return;
        std::vector<TSearchRec> Entries = ListFolderEntries(Path, FRead.Unreachable);
        bool Holds = false;
        for (const TSearchRec& Entry : Entries)
            Holds = Holds || (!IsFolderEntry(Entry) && HasType(Entry.Name, FTypes));
        // The names are copied out because Entries is moved away below, before the inner folders
        // are visited.
        std::vector<std::string> Inner;
        // The root has depth 0. A folder at MaxDepth still gives its own files, but the folders
        // inside it are not entered.
        if (Depth < TMediaLibrary::MaxDepth)
            for (const TSearchRec& Entry : Entries)
                if (IsFolderEntry(Entry))
                    Inner.push_back(Entry.Name);
        // Added before the visits below, so that a folder comes ahead of those inside it.
        if (Holds)
            FRead.Folders.emplace_back(Name, std::move(Entries));
        // The root's name is empty, so its folders are named "2024" and not "/2024"; one level
        // down the name becomes "2024/Summer".
        for (const std::string& Folder : Inner)
            Visit(JoinPath(Path, Folder), Name.empty() ? Folder : Name + "/" + Folder, Depth + 1);
    }

private:
    const std::vector<std::string>& FTypes;
    TFolderRead& FRead;
    std::set<std::pair<dev_t, ino_t>> FSeen;
    int FFolders = 0;
};

std::string Stem(const std::string& Name) {
    const auto Dot = Name.rfind('.');
    return Dot == std::string::npos || Dot == 0 ? Name : Name.substr(0, Dot);
}

} // namespace

const std::vector<std::string>& PictureTypes() {
    static const std::vector<std::string> Types{"jpg", "jpeg", "png"};
    return Types;
}

TMediaLibrary::TMediaLibrary(std::string Path, std::vector<std::string> Types)
    : TDirectoryItem(std::move(Path)),
      FTypes(std::make_shared<const std::vector<std::string>>(std::move(Types))) {}

TMediaFolder* TMediaLibrary::GetItem(int Index) {
    // The cast holds because MakeChildren adds only what CreateItem makes, a TMediaFolder.
    return static_cast<TMediaFolder*>(TDirectoryItem::GetItem(Index));
}

bool TMediaLibrary::IsMediaName(const std::string& Name) const {
    return HasType(Name, *FTypes);
}

std::function<TFolderRead()> TMediaLibrary::Reader() const {
    return [Path = GetPath(), Types = FTypes] {
        TFolderRead Read;
        TTreeWalk(*Types, Read).Visit(Path, std::string(), 0);
        return Read;
    };
}

std::unique_ptr<TObject> TMediaLibrary::CreateItem(const std::string& Name) {
    return std::make_unique<TMediaFolder>(this, Name);
}

void TMediaLibrary::MakeChildren(const TFolderRead& Read) {
    for (const auto& [Name, Entries] : Read.Folders) {
        std::unique_ptr<TObject> Folder = CreateItem(Name);
        // Take marks the folder as scanned, so opening it later does not go to the disk again. An
        // unreachable folder met on the walk is noted on the library, not passed on to the single
        // folders.
        TFolderRead Own;
        Own.Entries = Entries;
        static_cast<TMediaFolder*>(Folder.get())->Take(Own);
        AddItem(std::move(Folder));
    }
}

TMediaFolder::TMediaFolder(TMediaLibrary* Library, const std::string& Name)
    : TDirectoryItem(Name.empty() ? Library->GetPath() : JoinPath(Library->GetPath(), Name)),
      FLibrary(Library), FName(Name) {}

TMediaFile* TMediaFolder::GetItem(int Index) {
    return static_cast<TMediaFile*>(TDirectoryItem::GetItem(Index));
}

std::string TMediaFolder::DisplayPath() const {
    if (FName.empty()) {
        std::string Root = GetPath();
        // Trailing slashes would leave an empty last part: "/media/Photos/" is cut to
        // "/media/Photos" and shown as "Photos". The size test keeps a lone "/" whole.
        while (Root.size() > 1 && Root.back() == '/')
            Root.pop_back();
        const auto Slash = Root.rfind('/');
        return Root.empty()                                ? "/"
               : Slash == std::string::npos || Root == "/" ? Root
                                                           : Root.substr(Slash + 1);
    }
    std::string Shown;
    for (const char C : FName)
        Shown += C == '/' ? std::string(" / ") : std::string(1, C);
    return Shown;
}

std::unique_ptr<TObject> TMediaFolder::CreateItem(const std::string& Name) {
    return std::make_unique<TMediaFile>(this, Name);
}

bool TMediaFolder::AcceptEntry(const TSearchRec& Entry) {
    return TDirectoryItem::AcceptEntry(Entry) && !IsFolderEntry(Entry) &&
           FLibrary->IsMediaName(Entry.Name);
}

TMediaFile::TMediaFile(TMediaFolder* Folder, const std::string& Name)
    : FTitle(Stem(Name)), FFileName(JoinPath(Folder->GetPath(), Name)), FFolder(Folder) {}
