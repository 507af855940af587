#include "uServerLib.h"

#include "platform/base/Exceptions.h"
#include "platform/pictures/Picture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// What the program learnt of one path from the server's listings.
struct TKnown {
    std::string Id;
    std::string CoverArt;
    bool IsDir = false;
};

std::string PictureSuffix(const std::string& Body) {
    const TPictureBytes Head(Body.begin(), Body.begin() + std::min<std::size_t>(Body.size(), 16));
    const std::string Name = EmbeddedPictureName(Head);
    return Name.empty() ? std::string() : Name.substr(Name.rfind('.'));
}

// The names within one listing, each once: a second entry of the same name (two music folders
// with an artist of one name, two titles alike) is told apart by its number.
void MakeNamesUnique(std::vector<TSubsonicEntry>& Entries) {
    std::unordered_set<std::string> Seen;
    for (TSubsonicEntry& Entry : Entries) {
        if (Seen.insert(Entry.Name).second)
            continue;
        for (int Number = 2;; ++Number) {
            std::string Name = Entry.Name + " (" + std::to_string(Number) + ")";
            if (Seen.insert(Name).second) {
                Entry.Name = std::move(Name);
                break;
            }
        }
    }
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

/// What every copy of the source's functions shares, on every thread: the server's client, what
/// its listings said (kept for the run), and its covers on disk.
class TServerState {
public:
    TServerState(TSubsonicAccount Account, TLibrarySettings Settings, std::string Covers)
        : FRoot(ServerAddressOf(Account.Url)), FUser(Account.User),
          FValid(IsServerAddress(Account.Url)), FClient(std::move(Account)),
          FSettings(std::move(Settings)),
          FCovers(std::move(Covers), TServerSource::MaxCoverBytes, PictureSuffix) {}

    const std::string& Root() const { return FRoot; }
    const TLibrarySettings& Settings() const { return FSettings; }
    TSubsonicClient& Client() { return FClient; }

    /// One folder's entries as the tree takes them; errors are said in the read's Error.
    TFolderRead Read(const std::string& Path, bool SubFolders) {
        TFolderRead Read;
        try {
            Read.Entries = Entries(Path, Listing(Path));
        } catch (const std::exception& Error) {
            Fail(Read, Error);
            return Read;
        }
        if (!SubFolders)
            return Read;
        for (const TSearchRec& Entry : Read.Entries) {
            if ((Entry.Attr & faDirectory) == 0)
                continue;
            const std::string Folder = JoinPath(Path, Entry.Name);
            try {
                Read.Folders.emplace_back(Entry.Name, Entries(Folder, Listing(Folder)));
            } catch (const std::exception& Error) {
                // The folders read so far stand, as a listing cut short on a disk does.
                Fail(Read, Error);
                break;
            }
        }
        return Read;
    }

    std::optional<TKnown> Known(const std::string& Path) const {
        std::lock_guard Lock(FMutex);
        const auto It = FKnown.find(Path);
        return It == FKnown.end() ? std::nullopt : std::optional<TKnown>(It->second);
    }

    /// The file of a cover at Size pixels, fetched or checked with the server once a run.
    /// Throws.
    std::string CoverFile(const std::string& CoverArt, int Size) {
        const std::string Key =
            FRoot + "\n" + FUser + "\n" + CoverArt + "\n" + std::to_string(Size);
        return FCovers.File(Key, [&](const std::string& IfNoneMatch) {
            return FClient.CoverArt(CoverArt, Size, IfNoneMatch, MaxPictureFileSize);
        });
    }

    /// The cover of the album at Path: its own, else (with disc folders) its first disc's.
    std::string CoverArtOf(const std::string& Path) {
        const std::optional<TKnown> Album = Known(Path);
        if (!Album)
            return {};
        if (!Album->CoverArt.empty() || !FSettings.DiscFolders)
            return Album->CoverArt;
        const TFolderRead Listed = Read(Path, true);
        for (const auto& [Disc, Entries] : Listed.Folders)
            for (const TSearchRec& Entry : Entries)
                if ((Entry.Attr & faDirectory) == 0 && IsSongName(Entry.Name, FSettings)) {
                    const std::optional<TKnown> Found = Known(JoinPath(Path, Disc));
                    return Found ? Found->CoverArt : std::string();
                }
        return {};
    }

    /// The size covers are drawn at on the album screen, for the desktop's media controls.
    std::atomic<int> AlbumCoverSize{300};

private:
    std::vector<TSubsonicEntry> Listing(const std::string& Path) {
        if (!FValid)
            throw ESubsonicError(ESubsonicError::NotSubsonic, "not an address");
        if (Path == FRoot)
            return Top();
        const std::optional<TKnown> Folder = Known(Path);
        if (!Folder || !Folder->IsDir)
            throw ESubsonicError(70, "no such folder");
        std::uint64_t Generation;
        {
            std::lock_guard Lock(FMutex);
            if (const auto It = FKept.find(Folder->Id); It != FKept.end())
                return It->second;
            Generation = FGeneration;
        }
        std::vector<TSubsonicEntry> Listed = FClient.Directory(Folder->Id);
        std::lock_guard Lock(FMutex);
        // A list read while the library changed belongs to neither.
        if (Generation == FGeneration)
            FKept[Folder->Id] = Listed;
        return Listed;
    }

    // The top folders, asked again each time (the artist list is bound afresh): a server whose
    // library has not changed says so in a few bytes, and every list kept stays.
    std::vector<TSubsonicEntry> Top() {
        std::optional<std::int64_t> Since;
        {
            std::lock_guard Lock(FMutex);
            if (FTop)
                Since = FModified;
        }
        TSubsonicIndexes Indexes = FClient.Indexes(Since ? *Since + 1 : 0);
        const bool Changed = !Since || Indexes.LastModified != *Since;
        if (!Changed && !Indexes.Listed) {
            std::lock_guard Lock(FMutex);
            return *FTop;
        }
        // Changed, yet nothing listed: ask for everything.
        if (Changed && Since && !Indexes.Listed)
            Indexes = FClient.Indexes(0);
        std::lock_guard Lock(FMutex);
        if (Changed) {
            FKept.clear();
            ++FGeneration;
        }
        FTop = Indexes.Entries;
        FModified = Indexes.LastModified;
        return *FTop;
    }

    // The entries as a folder tree lists them: hidden names left out, each name once, in the
    // file manager's order (names by the word after their article, where articles are set);
    // what each path is on the server is kept for the reads that follow.
    std::vector<TSearchRec> Entries(const std::string& Path, std::vector<TSubsonicEntry> Listed) {
        std::erase_if(Listed, [](const TSubsonicEntry& Entry) {
            return Entry.Name.empty() || Entry.Name.front() == '.';
        });
        MakeNamesUnique(Listed);
        std::vector<TSearchRec> Records;
        Records.reserve(Listed.size());
        {
            // Briefly: the user-interface thread asks what a song's path is when it plays one.
            std::lock_guard Lock(FMutex);
            for (const TSubsonicEntry& Entry : Listed) {
                Records.push_back({Entry.Name, Entry.IsDir ? faDirectory : 0});
                FKnown[JoinPath(Path, Entry.Name)] = {Entry.Id, Entry.CoverArt, Entry.IsDir};
            }
        }
        SortByFileManagerOrder(Records, FSettings.IgnoreArticles);
        return Records;
    }

    void Fail(TFolderRead& Read, const std::exception& Error) const {
        Read.Error = Words(Error);
        if (const auto* Http = dynamic_cast<const EHttpError*>(&Error))
            Read.Unreachable =
                Http->Kind() == EHttpError::Unreachable || Http->Kind() == EHttpError::NotAnswering;
    }

    // One line for the screen; the server's own words with no secret in them.
    std::string Words(const std::exception& Error) const {
        if (const auto* Http = dynamic_cast<const EHttpError*>(&Error)) {
            switch (Http->Kind()) {
            case EHttpError::Unreachable:
                return "The music server cannot be reached (" + std::string(Http->what()) + ").";
            case EHttpError::NotAnswering:
                return "The music server is not answering.";
            case EHttpError::Certificate:
                return "The music server's certificate is not trusted: " +
                       std::string(Http->what()) + ".";
            case EHttpError::Redirect:
                return "The music server sends Tunla to another address.";
            case EHttpError::TooLarge:
                return "The music server's answer is too large.";
            case EHttpError::Broken:
                break;
            }
            return "The music server's answer could not be read (" + std::string(Http->what()) +
                   ").";
        }
        if (const auto* Server = dynamic_cast<const ESubsonicError*>(&Error)) {
            if (!FValid)
                return "The ServerUrl setting is not an http:// or https:// address.";
            switch (Server->Code()) {
            case ESubsonicError::NotSubsonic:
                return "No Subsonic music server answers at " + FRoot + ".";
            case 40:
                return "The music server refused the user name or password.";
            case 41:
            case 42:
                return "The music server does not take this way of signing in.";
            case 44:
                return "The music server refused the API key.";
            case 70:
                return "The music server no longer has this folder.";
            default:
                break;
            }
            const std::string Said = FClient.WithoutSecrets(Server->what());
            return "The music server says: " +
                   (Said.empty() ? "error " + std::to_string(Server->Code()) : Said);
        }
        return "The music server's answer could not be read.";
    }

    const std::string FRoot;
    const std::string FUser;
    const bool FValid;
    TSubsonicClient FClient;
    const TLibrarySettings FSettings;
    THttpCache FCovers;
    mutable std::mutex FMutex;
    std::unordered_map<std::string, TKnown> FKnown;                     // by path
    std::unordered_map<std::string, std::vector<TSubsonicEntry>> FKept; // by folder id
    std::optional<std::vector<TSubsonicEntry>> FTop;
    std::int64_t FModified = 0;
    std::uint64_t FGeneration = 0;
};

TServerSource::TServerSource(TSubsonicAccount Account, TLibrarySettings Settings,
                             std::string Covers)
    : FState(std::make_shared<TServerState>(std::move(Account), std::move(Settings),
                                            std::move(Covers))) {}

TServerSource::~TServerSource() = default;

std::string TServerSource::RootOf(const std::string& Url) {
    return ServerAddressOf(Url);
}

std::function<TFolderRead()> TServerSource::Reader(const std::string& Path, bool SubFolders) const {
    return [State = FState, Path, SubFolders] { return State->Read(Path, SubFolders); };
}

PictureLoader::TDecode TServerSource::CoverDecoder(const TAlbumItem& Album, bool Listed) const {
    return [State = FState, Path = Album.GetPath(), Listed](QSize Target, TFit Fit) {
        // Fetched at the size it is drawn, so that the server scales it, not the box.
        const int Size = std::max({Target.width(), Target.height(), 1});
        if (Listed)
            State->AlbumCoverSize = Size;
        const std::string CoverArt = State->CoverArtOf(Path);
        if (CoverArt.empty())
            throw EPictureError("no cover");
        std::string File;
        try {
            File = State->CoverFile(CoverArt, Size);
        } catch (const std::exception& Error) {
            throw EPictureError(Error.what());
        }
        return LoadPicture(File, Target, Fit);
    };
}

std::function<TAlbumCover()> TServerSource::CoverFileFinder(const std::string& AlbumPath) const {
    return [State = FState, AlbumPath] {
        TAlbumCover Found{AlbumPath, {}, {}};
        try {
            if (const std::string CoverArt = State->CoverArtOf(AlbumPath); !CoverArt.empty())
                Found.CoverFile = State->CoverFile(CoverArt, State->AlbumCoverSize);
        } catch (const std::exception&) {
            // No picture for the desktop; the screens say what is wrong with the server.
        }
        return Found;
    };
}

std::function<bool()> TServerSource::SongChecker(const std::string& Path) const {
    return [State = FState, Path] {
        // The folders above the song, from the top, as the screens list them (and kept for
        // them): root/artist/album/song, or root/artist/album/disc/song.
        const std::string& Root = State->Root();
        if (!Path.starts_with(Root + "/"))
            return false;
        std::vector<std::string> Folders{Root};
        for (std::size_t Slash = Path.find('/', Root.size() + 1); Slash != std::string::npos;
             Slash = Path.find('/', Slash + 1))
            Folders.push_back(Path.substr(0, Slash));
        if (Folders.size() != 3 && !(Folders.size() == 4 && State->Settings().DiscFolders))
            return false;
        for (std::size_t I = 0; I < 3; ++I) {
            if (I > 0) {
                const std::optional<TKnown> Folder = State->Known(Folders[I]);
                if (!Folder || !Folder->IsDir)
                    return false;
            }
            // A server that cannot be asked now cannot say the song has gone.
            if (!State->Read(Folders[I], I == 2 && State->Settings().DiscFolders).Error.empty())
                return true;
        }
        const std::optional<TKnown> Song = State->Known(Path);
        return Song && !Song->IsDir;
    };
}

std::optional<std::string> TServerSource::StreamOf(const std::string& Path) const {
    const std::optional<TKnown> Song = FState->Known(Path);
    if (!Song || Song->IsDir)
        return std::string();
    return FState->Client().StreamUrl(Song->Id);
}

std::function<void()> TServerSource::PlayedTeller(const std::string& Path) const {
    const std::optional<TKnown> Song = FState->Known(Path);
    if (!Song || Song->IsDir)
        return {};
    return [State = FState, Id = Song->Id, When = NowMs()] {
        try {
            State->Client().Scrobble(Id, When);
        } catch (const std::exception&) {
            // What was heard is not worth an error on the screen.
        }
    };
}

std::function<void()> TServerSource::ReadAhead(const std::string& AlbumPath) const {
    return [State = FState, AlbumPath] { State->Read(AlbumPath, State->Settings().DiscFolders); };
}

std::string TServerSource::FolderWord() const {
    return "music server";
}
