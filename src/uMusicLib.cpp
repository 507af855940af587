#include "uMusicLib.h"

#include <system_error>

TDirectoryItem::TDirectoryItem(std::string Path) : FPath(std::move(Path)) {}

TDirectoryItem::~TDirectoryItem() = default;

int TDirectoryItem::GetCount() {
    if (!FScanned)
        Scan();
    return FItems.Count();
}

TObject* TDirectoryItem::GetItem(int Index) {
    if (!FScanned)
        Scan();
    return FItems.Get(Index);
}

void TDirectoryItem::Scan() {
    FItems.Clear();
    try {
        TFolderListing Listing(FPath);
        while (Listing.ReadEntry())
            if (AcceptEntry(Listing.GetEntry()))
                FItems.Add(CreateItem(Listing.GetEntry().Name));
    } catch (const std::system_error&) {
        // A folder that cannot be listed has no children, and says nothing.
    }
    FScanned = true;
}

bool TDirectoryItem::AcceptEntry(const TSearchRec& Entry) {
    return Entry.Name != "." && Entry.Name != "..";
}

namespace {

bool IsFolder(const TSearchRec& Entry) {
    return (Entry.Attr & faDirectory) != 0;
}

} // namespace

TMusicLibrary::TMusicLibrary(std::string Path) : TDirectoryItem(std::move(Path)) {}

TArtistItem* TMusicLibrary::GetItem(int Index) {
    return static_cast<TArtistItem*>(TDirectoryItem::GetItem(Index));
}

std::unique_ptr<TObject> TMusicLibrary::CreateItem(const std::string& Name) {
    return std::make_unique<TArtistItem>(this, Name);
}

bool TMusicLibrary::AcceptEntry(const TSearchRec& Entry) {
    // Collections keep covers and notes beside the artists' folders.
    return TDirectoryItem::AcceptEntry(Entry) && IsFolder(Entry);
}

TArtistItem::TArtistItem(TMusicLibrary* Library, const std::string& Name)
    : TDirectoryItem(JoinPath(Library->GetPath(), Name)), FName(Name) {}

TAlbumItem* TArtistItem::GetItem(int Index) {
    return static_cast<TAlbumItem*>(TDirectoryItem::GetItem(Index));
}

std::unique_ptr<TObject> TArtistItem::CreateItem(const std::string& Name) {
    return std::make_unique<TAlbumItem>(this, Name);
}

bool TArtistItem::AcceptEntry(const TSearchRec& Entry) {
    // An artist's own picture (Folder.jpg, artist.jpg) sits beside the album folders.
    return TDirectoryItem::AcceptEntry(Entry) && IsFolder(Entry);
}

TAlbumItem::TAlbumItem(TArtistItem* Artist, const std::string& Name)
    : TDirectoryItem(JoinPath(Artist->GetPath(), Name)), FArtist(Artist), FName(Name) {}

TSongItem* TAlbumItem::GetItem(int Index) {
    return static_cast<TSongItem*>(TDirectoryItem::GetItem(Index));
}

std::string TAlbumItem::GetCoverFileName() const {
    return JoinPath(GetPath(), "Folder.jpg");
}

std::unique_ptr<TObject> TAlbumItem::CreateItem(const std::string& Name) {
    return std::make_unique<TSongItem>(this, Name);
}

namespace {

// Only the ASCII letters change case, whatever the user's locale.
std::string AsciiUpper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

std::string Extension(const std::string& Name) {
    const auto Dot = Name.rfind('.');
    return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

} // namespace

bool TAlbumItem::AcceptEntry(const TSearchRec& Entry) {
    if (!TDirectoryItem::AcceptEntry(Entry))
        return false;
    const std::string Ext = AsciiUpper(Extension(Entry.Name));
    return (Ext == ".MP3" || Ext == ".WMA") && !IsFolder(Entry);
}

TSongItem::TSongItem(TAlbumItem* Album, const std::string& Name)
    : FTitle(Name.size() > 4 ? Name.substr(0, Name.size() - 4) : std::string()),
      FFileName(JoinPath(Album->GetPath(), Name)), FAlbum(Album) {}

TSongNames SongNamesOf(const std::string& FileName) {
    // The library makes every song path as root/artist/album/name, and no name holds a "/".
    std::string Parts[3];
    std::string::size_type End = FileName.size();
    for (int Part = 2; Part >= 0; --Part) {
        const auto Slash = End == 0 ? std::string::npos : FileName.rfind('/', End - 1);
        const auto Start = Slash == std::string::npos ? 0 : Slash + 1;
        Parts[Part] = FileName.substr(Start, End - Start);
        if (Slash == std::string::npos)
            break;
        End = Slash;
    }
    const std::string& Name = Parts[2];
    return {Parts[0], Parts[1], Name.size() > 4 ? Name.substr(0, Name.size() - 4) : std::string()};
}
