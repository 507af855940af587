/*
 * Holds the music as a tree of artists, albums and songs that fills itself on demand: asking an
 * item for its children scans it when needed. A scan has two halves, a Reader that returns plain
 * listings without touching any item and may run on another thread, and Take, which replaces the
 * children with what was read. Listing an album also settles its cover, while TCoverSearch::Find
 * looks for one on the disk without making items. Both sort entries with Classify. The reading
 * itself goes through a TLibrarySource, a TFolderSource unless another is given.
 */
#include "uMusicLib.h"

#include "uAlbumCover.h"

#include <sys/stat.h>
#include <system_error>
#include <utility>

TDirectoryItem::TDirectoryItem(std::string Path) : FPath(std::move(Path)) {}

TDirectoryItem::~TDirectoryItem() = default;

int TDirectoryItem::GetCount() {
    // The first call waits for the disk. Code that must not wait checks IsScanned first, or has
    // the reading done elsewhere and passes it to Take.
    if (!FScanned)
        Scan();
    return FItems.Count();
}

TObject* TDirectoryItem::GetItem(int Index) {
    if (!FScanned)
        Scan();
    return FItems.Get(Index);
}

namespace {

// One folder's entries; a folder that cannot be listed has none.
std::vector<TSearchRec> ListFolder(const std::string& Path, const TArticles& Articles,
                                   bool& Unreachable) {
    // Reading can fail in two ways: an exception leaves no entries, while an error noted in the
    // listing still leaves those it holds. The flag is only ever set to true, so one flag can
    // gather the outcome of several listings.
    try {
        TFolderListing Listing(Path, Articles);
        if (IsUnreachableError(Listing.ReadError()))
            Unreachable = true;
        return Listing.TakeEntries();
    } catch (const std::system_error& Error) {
        if (IsUnreachableError(Error.code().value()))
            Unreachable = true;
        return {};
    }
}

} // namespace

std::vector<TSearchRec> ListFolderEntries(const std::string& Path, bool& Unreachable) {
    // Pictures and videos go in the file manager's order, as their names are.
    return ListFolder(Path, TArticles(), Unreachable);
}

void TDirectoryItem::Scan() {
    // The first call makes the reading function, the second runs it on the calling thread.
    Take(Reader()());
}

std::function<TFolderRead()> TDirectoryItem::Reader() const {
    return [Path = FPath] {
        TFolderRead Read;
        Read.Entries = ListFolderEntries(Path, Read.Unreachable);
        return Read;
    };
}

std::function<TFolderRead()> TMusicFolder::Reader() const {
    // The path and the need for subfolders are settled now, so that the function made need not ask
    // this item later.
    return Library().Source().Reader(GetPath(), ListsSubFolders());
}

void TDirectoryItem::Take(const TFolderRead& Read) {
    // The old children are destroyed here, so pointers to them must be dropped before. FScanned is
    // still false during a first MakeChildren, which must therefore not call GetCount or GetItem
    // on this item: they would start the scan again.
    FItems.Clear();
    MakeChildren(Read);
    FUnreachable = Read.Unreachable;
    FError = Read.Error;
    FScanned = true;
}

void TDirectoryItem::MakeChildren(const TFolderRead& Read) {
    for (const TSearchRec& Entry : Read.Entries)
        if (AcceptEntry(Entry))
            AddItem(CreateItem(Entry.Name));
}

void TDirectoryItem::AddItem(std::unique_ptr<TObject> Item) {
    FItems.Add(std::move(Item));
}

bool TDirectoryItem::AcceptEntry(const TSearchRec& Entry) {
    return Entry.Name != "." && Entry.Name != "..";
}

namespace {

bool IsFolder(const TSearchRec& Entry) {
    return (Entry.Attr & faDirectory) != 0;
}

// Only the ASCII letters change case, whatever the user's locale.
char AsciiUpper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

bool SameIgnoringCase(const std::string& A, const std::string& B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiUpper(A[I]) != AsciiUpper(B[I]))
            return false;
    return true;
}

} // namespace

bool IsSongName(const std::string& Name, const TLibrarySettings& Settings) {
    // The last dot decides, so "Intro.live.mp3" is tested as "mp3", and a name without a dot is no
    // song.
    const auto Dot = Name.rfind('.');
    if (Dot == std::string::npos)
        return false;
    const std::string Extension = Name.substr(Dot + 1);
    for (const std::string& Type : Settings.SongTypes)
        if (SameIgnoringCase(Extension, Type))
            return true;
    return false;
}

namespace {

bool IsSong(const TSearchRec& Entry, const TLibrarySettings& Settings) {
    // A folder named like a song, such as "Live.mp3", is still a folder.
    return !IsFolder(Entry) && IsSongName(Entry.Name, Settings);
}

// A name less its own extension.
std::string Stem(const std::string& Name) {
    const auto Dot = Name.rfind('.');
    return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

std::string DiscTitle(const std::string& Disc, const std::string& Title) {
    // The two bytes are the middle dot in UTF-8: disc "CD1" and title "Intro" give "CD1 · Intro".
    return Disc.empty() ? Title : Disc + " \xC2\xB7 " + Title;
}

// The best cover name of one folder's listing: the earliest of the names, the name as spelled
// before another letter case of it, then the listing's order.
class TCoverChoice {
public:
    explicit TCoverChoice(const TLibrarySettings& Settings) : FSettings(Settings) {}
    void Offer(const TSearchRec& Entry) {
        if (IsFolder(Entry))
            return;
        for (std::size_t I = 0; I < FSettings.CoverFiles.size() && I * 2 < FRank; ++I) {
            const std::string& Name = FSettings.CoverFiles[I];
            if (!SameIgnoringCase(Entry.Name, Name))
                continue;
            // Each name has two ranks, the even one for its exact spelling. With "Folder.jpg" and
            // "cover.jpg" wanted in that order, "cover.jpg" ranks 2, "folder.jpg" beats it with 1,
            // and "Folder.jpg" beats both with 0.
            const std::size_t Rank = I * 2 + (Entry.Name == Name ? 0 : 1);
            // An equal rank does not replace the choice, which keeps the entry that came first in
            // the listing.
            if (Rank < FRank) {
                FRank = Rank;
                FName = Entry.Name;
            }
            return;
        }
    }
    const std::string& Name() const { return FName; }

private:
    const TLibrarySettings& FSettings;
    // The largest value stands for no choice yet, so the first match is taken whatever its rank.
    std::size_t FRank = static_cast<std::size_t>(-1);
    std::string FName;
};

// What one listing of an album's or a disc's folder holds.
struct TFolderContents {
    // Names in listing order; the front one serves as the first song when a cover is looked for
    // inside it.
    std::vector<std::string> Songs;
    std::vector<std::string> Folders;
    std::string Cover; // a name in the folder; empty for none
};

TFolderContents Classify(const std::vector<TSearchRec>& Entries, const TLibrarySettings& Settings) {
    TFolderContents Contents;
    TCoverChoice Cover(Settings);
    for (const TSearchRec& Entry : Entries) {
        // Songs are tested first, so a file whose type counts as a song is not offered as a cover.
        if (IsSong(Entry, Settings))
            Contents.Songs.push_back(Entry.Name);
        else if (IsFolder(Entry))
            Contents.Folders.push_back(Entry.Name);
        else
            Cover.Offer(Entry);
    }
    Contents.Cover = Cover.Name();
    return Contents;
}

TFolderContents ReadFolder(const std::string& Path, const TLibrarySettings& Settings) {
    bool Unreachable = false;
    // The flag is dropped: to a cover search, a folder that cannot be read is the same as an empty
    // one.
    return Classify(ListFolder(Path, Settings.IgnoreArticles, Unreachable), Settings);
}

bool IsRegularFile(const std::string& Path) {
    struct stat Info {};
    // stat follows links, so a link to a regular file counts as one.
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

} // namespace

bool IsSongFile(const std::string& Path, const TLibrarySettings& Settings) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // name. The name is tested first, which spares a disk access for files of other types.
    return IsSongName(Path.substr(Path.rfind('/') + 1), Settings) && IsRegularFile(Path);
}

TAlbumCover TCoverSearch::Find() const {
    TAlbumCover Found{AlbumPath, {}, {}};
    if (Settings->CoverFiles.empty())
        return Found;
    // Most collections name every cover alike: the first name as spelled, found without a
    // listing, as the classic layout always was.
    const std::string First = JoinPath(AlbumPath, Settings->CoverFiles.front());
    if (IsRegularFile(First)) {
        // FirstSong stays empty on this path, since no folder has been listed and the cover file
        // makes the song needless.
        Found.CoverFile = First;
        return Found;
    }
    const TFolderContents Own = ReadFolder(AlbumPath, *Settings);
    if (!Own.Songs.empty())
        Found.FirstSong = JoinPath(AlbumPath, Own.Songs.front());
    if (!Own.Cover.empty()) {
        Found.CoverFile = JoinPath(AlbumPath, Own.Cover);
        return Found;
    }
    if (!Settings->DiscFolders)
        return Found;
    for (const std::string& Disc : Own.Folders) {
        const std::string DiscPath = JoinPath(AlbumPath, Disc);
        const TFolderContents Contents = ReadFolder(DiscPath, *Settings);
        // A folder without songs is not a disc, so a cover lying in a folder of scans alone is not
        // taken.
        if (Contents.Songs.empty())
            continue;
        if (!Contents.Cover.empty())
            Found.CoverFile = JoinPath(DiscPath, Contents.Cover);
        if (Found.FirstSong.empty())
            Found.FirstSong = JoinPath(DiscPath, Contents.Songs.front());
        // Only the first disc with songs is asked. If "CD1" has no cover file, the one in "CD2" is
        // not used.
        break;
    }
    return Found;
}

std::optional<std::string> TLibrarySource::StreamOf(const std::string&) const {
    return std::nullopt;
}

std::function<void()> TLibrarySource::PlayedTeller(const std::string&) const {
    // This is an empty function and not one that does nothing: calling it would throw, so callers
    // must test it first.
    return {};
}

std::function<void()> TLibrarySource::ReadAhead(const std::string&) const {
    return {};
}

std::string TLibrarySource::FolderWord() const {
    return "music folder";
}

TFolderSource::TFolderSource(std::shared_ptr<const TLibrarySettings> Settings)
    : FSettings(std::move(Settings)) {}

std::function<TFolderRead()> TFolderSource::Reader(const std::string& Path, bool SubFolders) const {
    // Path and articles are copied, so the function depends neither on the source nor on an item
    // while it runs.
    return [Path, SubFolders, Articles = FSettings->IgnoreArticles] {
        TFolderRead Read;
        Read.Entries = ListFolder(Path, Articles, Read.Unreachable);
        // One level deeper is read, enough for disc folders. An unreachable subfolder marks the
        // whole read.
        if (SubFolders)
            for (const TSearchRec& Entry : Read.Entries)
                if (IsFolder(Entry))
                    Read.Folders.emplace_back(Entry.Name, ListFolder(JoinPath(Path, Entry.Name),
                                                                     Articles, Read.Unreachable));
        return Read;
    };
}

PictureLoader::TDecode TFolderSource::CoverDecoder(const TAlbumItem& Album, bool Listed) const {
    // GetCover is filled by MakeChildren, so Listed may be true only for an album that has been
    // scanned. Otherwise the search is left to the decoder, which makes it when it runs.
    if (Listed)
        return AlbumCoverDecoder(Album.GetCover(), FSettings, Album.GetEmbeddedCover());
    return AlbumCoverDecoder(Album.GetCoverSearch(), Album.GetEmbeddedCover());
}

std::function<TAlbumCover()> TFolderSource::CoverFileFinder(const std::string& AlbumPath) const {
    return [Search = TCoverSearch{AlbumPath, FSettings}] {
        TAlbumCover Found = Search.Find();
        // With embedded covers off the song must not be offered as a place to find a picture.
        if (!Search.Settings->EmbeddedCovers)
            Found.FirstSong.clear();
        return Found;
    };
}

std::function<bool()> TFolderSource::SongChecker(const std::string& Path) const {
    return [Path, Settings = FSettings] { return IsSongFile(Path, *Settings); };
}

TMusicLibrary::TMusicLibrary(std::string Path, TLibrarySettings Settings,
                             std::unique_ptr<TLibrarySource> Source)
    : TMusicFolder(std::move(Path)),
      FSettings(std::make_shared<const TLibrarySettings>(std::move(Settings))),
      FSource(std::move(Source)) {
    // The default source shares FSettings, which is why it is made here, after the settings exist.
    if (!FSource)
        FSource = std::make_unique<TFolderSource>(FSettings);
}

TMusicLibrary::~TMusicLibrary() = default;

TArtistItem* TMusicLibrary::GetItem(int Index) {
    // The cast holds because this class creates nothing but TArtistItem children.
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
    : TMusicFolder(JoinPath(Library->GetPath(), Name)), FLibrary(Library), FName(Name) {}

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

// The cache is shared because decoders hold it too and can still be using it after the album item
// is destroyed by a rescan.
TAlbumItem::TAlbumItem(TArtistItem* Artist, const std::string& Name)
    : TMusicFolder(JoinPath(Artist->GetPath(), Name)), FArtist(Artist), FName(Name),
      FEmbeddedCover(std::make_shared<TEmbeddedCoverCache>()) {}

void TAlbumItem::ForgetCoverPicture() {
    // The cache is emptied and not replaced, so decoders already made for this album see the
    // change as well.
    FEmbeddedCover->Forget();
}

TSongItem* TAlbumItem::GetItem(int Index) {
    return static_cast<TSongItem*>(TDirectoryItem::GetItem(Index));
}

const TLibrarySettings& TAlbumItem::GetSettings() const {
    return FArtist->FLibrary->GetSettings();
}

std::string TAlbumItem::GetCoverFileName() const {
    // Without a known cover this is the path where one would be expected, and no such file need
    // exist.
    if (!FCover.CoverFile.empty())
        return FCover.CoverFile;
    const auto& Names = GetSettings().CoverFiles;
    return JoinPath(GetPath(), Names.empty() ? std::string("Folder.jpg") : Names.front());
}

TCoverSearch TAlbumItem::GetCoverSearch() const {
    // The settings go along as a shared pointer, so a search on a worker can outlast this item.
    return {GetPath(), FArtist->FLibrary->SharedSettings()};
}

std::unique_ptr<TObject> TAlbumItem::CreateItem(const std::string& Name) {
    return std::make_unique<TSongItem>(this, Name);
}

bool TAlbumItem::AcceptEntry(const TSearchRec& Entry) {
    return TDirectoryItem::AcceptEntry(Entry) && IsSong(Entry, GetSettings());
}

bool TAlbumItem::ListsSubFolders() const {
    // MakeChildren looks at Read.Folders under the same setting, so the two must stay in
    // agreement.
    return GetSettings().DiscFolders;
}

PictureLoader::TDecode TAlbumItem::CoverDecoder(bool Listed) const {
    return Library().Source().CoverDecoder(*this, Listed);
}

void TAlbumItem::MakeChildren(const TFolderRead& Read) {
    const TLibrarySettings& Settings = GetSettings();
    // Reset first, so that a rescan does not keep a cover or song that has since gone.
    FCover = {GetPath(), {}, {}};
    const TFolderContents Own = Classify(Read.Entries, Settings);
    // The album's own songs come before those of its discs, and the discs follow in listing order.
    for (const std::string& Name : Own.Songs)
        AddItem(CreateItem(Name));
    if (!Own.Songs.empty())
        FCover.FirstSong = JoinPath(GetPath(), Own.Songs.front());
    if (!Own.Cover.empty())
        FCover.CoverFile = JoinPath(GetPath(), Own.Cover);
    if (!Settings.DiscFolders)
        return;
    bool FirstDisc = true;
    for (const auto& [Disc, Entries] : Read.Folders) {
        const std::string DiscPath = JoinPath(GetPath(), Disc);
        const TFolderContents Contents = Classify(Entries, Settings);
        // Skipped before FirstDisc is used up, so a folder of scans listed ahead of "CD1" does not
        // take its place as the first disc.
        if (Contents.Songs.empty())
            continue;
        // The album's own cover and first song come before the first disc's.
        if (std::exchange(FirstDisc, false)) {
            if (FCover.CoverFile.empty() && !Contents.Cover.empty())
                FCover.CoverFile = JoinPath(DiscPath, Contents.Cover);
            if (FCover.FirstSong.empty())
                FCover.FirstSong = JoinPath(DiscPath, Contents.Songs.front());
        }
        // CreateItem knows no disc, so these songs are made directly with the disc's name, which
        // goes into both their title and their path.
        for (const std::string& Name : Contents.Songs)
            AddItem(std::make_unique<TSongItem>(this, Name, Disc));
    }
}

// An empty Disc means the song lies in the album's own folder. "Intro.mp3" on "CD1" is titled "CD1
// · Intro" and its path goes through the "CD1" folder.
TSongItem::TSongItem(TAlbumItem* Album, const std::string& Name, const std::string& Disc)
    : FTitle(DiscTitle(Disc, Stem(Name))),
      FFileName(Disc.empty() ? JoinPath(Album->GetPath(), Name)
                             : JoinPath(JoinPath(Album->GetPath(), Disc), Name)),
      FAlbum(Album), FDisc(Disc) {}

TSongNames SongNamesOf(const std::string& FileName) {
    // The library makes every song path as root/artist/album/name, and no name holds a "/".
    std::string Parts[3];
    std::string::size_type End = FileName.size();
    // Parts are filled from the end: "/m/Artist/Album/Song.mp3" gives the file name, then the
    // album, then the artist, and the root is not looked at. A shorter path leaves the front parts
    // empty.
    for (int Part = 2; Part >= 0; --Part) {
        // End is 0 once a slash at the very start has been used, as in "/Song.mp3"; End - 1 would
        // then wrap around and search the whole path again.
        const auto Slash = End == 0 ? std::string::npos : FileName.rfind('/', End - 1);
        const auto Start = Slash == std::string::npos ? 0 : Slash + 1;
        Parts[Part] = FileName.substr(Start, End - Start);
        if (Slash == std::string::npos)
            break;
        End = Slash;
    }
    const auto LastSlash = FileName.rfind('/');
    return {Parts[0], Parts[1], Stem(Parts[2]),
            LastSlash == std::string::npos ? std::string() : FileName.substr(0, LastSlash)};
}

TSongNames SongNamesOf(const std::string& FileName, const std::string& Root) {
    // The slash keeps a sibling out: with Root "/music", the path "/music2/A/B/S.mp3" does not
    // match.
    const std::string Prefix = Root + '/';
    if (!FileName.starts_with(Prefix))
        return SongNamesOf(FileName);
    std::vector<std::string> Parts;
    std::string::size_type Start = Prefix.size();
    for (;;) {
        const auto Slash = FileName.find('/', Start);
        // For the last part Slash is npos, which makes the length so large that substr takes all
        // that remains.
        Parts.push_back(FileName.substr(Start, Slash - Start));
        if (Slash == std::string::npos)
            break;
        Start = Slash + 1;
    }
    // Only a song on a disc has four parts below the root. Read from the end, its disc would pass
    // for the album and its album for the artist. With Root "/m", "/m/A/B/CD1/S.mp3" gives artist
    // A, album B and the folder "/m/A/B", which is the album's and not the disc's.
    if (Parts.size() != 4)
        return SongNamesOf(FileName);
    // root/artist/album/disc/name
    return {Parts[0], Parts[1], DiscTitle(Parts[2], Stem(Parts[3])),
            JoinPath(JoinPath(Root, Parts[0]), Parts[1])};
}
