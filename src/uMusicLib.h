#pragma once

#include "platform/base/ObjectList.h"
#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/system/FolderListing.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The music collection as an in-memory tree that mirrors its folders: the root holds artists,
// an artist albums, an album songs. Folders are listed lazily, one per scan; no file is opened.
// A folder's listings can be read on another thread and handed to the tree afterwards. The
// folders come from a source: a folder tree on disk, or a music server's folders.

/// What makes a song, a cover and a disc; without settings, the collection's classic layout.
struct TLibrarySettings {
    /// The extensions (without the dot) that make a file a song, in any letter case.
    std::vector<std::string> SongTypes{"mp3", "wma"};
    /// The cover's file names, tried in this order, in any letter case.
    std::vector<std::string> CoverFiles{"Folder.jpg"};
    /// An album without a cover file shows the picture inside its first song.
    bool EmbeddedCovers = false;
    /// The sub-folders of an album that hold songs are its discs, their songs after its own.
    bool DiscFolders = false;
    /// Words a name may begin with that its place in the folder's order passes over ("The ").
    TArticles IgnoreArticles = {};
};

/// Where an album's picture comes from, as the album's folder listings show it.
struct TAlbumCover {
    std::string AlbumPath;
    /// The cover file found; empty when the album has none.
    std::string CoverFile;
    /// The album's first song (with disc folders and no song of its own, the first disc's);
    /// may be left empty when CoverFile is not.
    std::string FirstSong;
};

/// An album's cover to be found away from the tree, on any thread: it holds no reference into
/// the tree, which a rescan may destroy meanwhile.
struct TCoverSearch {
    std::string AlbumPath;
    std::shared_ptr<const TLibrarySettings> Settings;
    /// The first cover name as spelled costs one look-up; failing that one listing of the
    /// album folder settles every name (with disc folders, and the first disc's when the album
    /// has no cover of its own).
    TAlbumCover Find() const;
};

/// What the listings of a folder gave, read away from the tree.
struct TFolderRead {
    /// The folder's own entries, in listing order.
    std::vector<TSearchRec> Entries;
    /// The listings of the sub-folders whose entries make children too (an album's discs), by
    /// name, in listing order.
    std::vector<std::pair<std::string, std::vector<TSearchRec>>> Folders;
    /// A listing failed, or stopped partway, because the file server could not be reached.
    bool Unreachable = false;
    /// What the source said instead of a listing, in one line for the screen; empty when it
    /// listed (or, for a folder on disk, when it could only be unreachable or missing).
    std::string Error;
};

class TAlbumItem;

/// Where a library's folders, covers and songs come from: a folder tree on disk, or a music
/// server's folders. The tree, the screens and playback ask it and never need to know which it
/// is. Every folder and song is named by a path, the disk's own or one made in the same way
/// from the server's names (its root, "/", each folder's name), so that names, resumes and the
/// play order work alike for both.
class TLibrarySource {
public:
    virtual ~TLibrarySource() = default;
    /// What the listing of the folder at Path reads, to run on any thread: it holds no
    /// reference into the tree. With SubFolders, each sub-folder's listing too (an album's
    /// discs).
    virtual std::function<TFolderRead()> Reader(const std::string& Path, bool SubFolders) const = 0;
    /// The decode of an album's cover, to run on a picture worker. Listed: from what the
    /// album's own listing found (the album screen); otherwise the cover is found on the worker
    /// too (a tile, whose album is not listed).
    virtual PictureLoader::TDecode CoverDecoder(const TAlbumItem& Album, bool Listed) const = 0;
    /// Finds, on any thread, the cover of the album at AlbumPath as a picture file for the
    /// desktop's media controls and the screen saver; where it has none, the song whose picture
    /// stands in for it (with embedded covers), if any.
    virtual std::function<TAlbumCover()> CoverFileFinder(const std::string& AlbumPath) const = 0;
    /// Tells, on any thread, whether the song at Path is still one of the library's.
    virtual std::function<bool()> SongChecker(const std::string& Path) const = 0;
    /// What the player opens for the song at Path: nothing for the local file of that path,
    /// else the address of its stream (empty when the song cannot be had).
    virtual std::optional<std::string> StreamOf(const std::string& Path) const;
    /// What tells the source that the song at Path has been heard, to run on any thread; none
    /// where nobody is to be told.
    virtual std::function<void()> PlayedTeller(const std::string& Path) const;
    /// What reads ahead the album at AlbumPath, which may be opened next, to run on any
    /// thread; none where reading it when it is opened costs no more.
    virtual std::function<void()> ReadAhead(const std::string& AlbumPath) const;
    /// What the screens call the source while they wait for it ("music folder").
    virtual std::string FolderWord() const;
};

/// The folder tree on disk: listings of its folders, covers in the album folders or in their
/// songs.
class TFolderSource : public TLibrarySource {
public:
    explicit TFolderSource(std::shared_ptr<const TLibrarySettings> Settings);
    std::function<TFolderRead()> Reader(const std::string& Path, bool SubFolders) const override;
    PictureLoader::TDecode CoverDecoder(const TAlbumItem& Album, bool Listed) const override;
    std::function<TAlbumCover()> CoverFileFinder(const std::string& AlbumPath) const override;
    std::function<bool()> SongChecker(const std::string& Path) const override;

private:
    std::shared_ptr<const TLibrarySettings> FSettings;
};

/// One folder's entries, in listing order; none for a folder that cannot be listed. Sets
/// Unreachable when the folder's file server could not be reached.
std::vector<TSearchRec> ListFolderEntries(const std::string& Path, bool& Unreachable);

/// The root of the item classes: what a folder item's owning list holds.
class TObject {
public:
    virtual ~TObject() = default;
};

class TMusicLibrary;

/// A folder whose children are made from its entries. A rescan destroys every child it made
/// before, so references into the tree last only until the next scan above them.
class TDirectoryItem : public TObject {
public:
    explicit TDirectoryItem(std::string Path);
    ~TDirectoryItem() override;
    TDirectoryItem(const TDirectoryItem&) = delete;
    TDirectoryItem& operator=(const TDirectoryItem&) = delete;

    /// The number of children; lists the folder first if it has not been listed yet.
    int GetCount();
    /// The child at Index, in listing order; lists the folder first if needed. Throws
    /// EListError "List index out of bounds (%d)" outside 0 .. GetCount() - 1.
    TObject* GetItem(int Index);
    const std::string& GetPath() const { return FPath; }
    /// Whether the folder has been listed (also when the listing failed).
    bool IsScanned() const { return FScanned; }
    /// Lists the folder again and rebuilds the children. A folder that cannot be listed has
    /// none; one whose listing fails partway keeps the children made so far.
    void Scan();
    /// What Scan reads, to run on any thread: the function holds no reference into the tree.
    /// Here the folder's entries on disk, in the file manager's order.
    virtual std::function<TFolderRead()> Reader() const;
    /// Rebuilds the children from what the folder's Reader gave, as Scan does.
    void Take(const TFolderRead& Read);
    /// The last listing could not reach the folder's file server.
    bool Unreachable() const { return FUnreachable; }
    /// What the last listing's source said instead of listing; empty when it listed.
    const std::string& Error() const { return FError; }

protected:
    /// Makes the children from the folder's listings.
    virtual void MakeChildren(const TFolderRead& Read);
    void AddItem(std::unique_ptr<TObject> Item);
    virtual std::unique_ptr<TObject> CreateItem(const std::string& Name) = 0;
    /// Whether an entry becomes a child: any name but "." and "..".
    virtual bool AcceptEntry(const TSearchRec& Entry);

private:
    TObjectList<TObject> FItems;
    bool FScanned = false;
    bool FUnreachable = false;
    std::string FPath;
    std::string FError;
};

/// A folder of the music library, listed by the library's source under its rules (the song
/// types, the disc folders, the order and its articles).
class TMusicFolder : public TDirectoryItem {
public:
    using TDirectoryItem::TDirectoryItem;
    /// The library the folder belongs to.
    virtual const TMusicLibrary& Library() const = 0;
    std::function<TFolderRead()> Reader() const override;

protected:
    /// Whether a listing of the folder lists its sub-folders too.
    virtual bool ListsSubFolders() const { return false; }
};

class TArtistItem;
class TSongItem;

/// The music root folder; its sub-folders are the artists.
class TMusicLibrary : public TMusicFolder {
public:
    /// Source: where the folders come from; the folder tree at Path on disk without one.
    explicit TMusicLibrary(std::string Path, TLibrarySettings Settings = {},
                           std::unique_ptr<TLibrarySource> Source = nullptr);
    ~TMusicLibrary() override;
    int GetCount() { return TDirectoryItem::GetCount(); }
    TArtistItem* GetItem(int Index);
    const TLibrarySettings& GetSettings() const { return *FSettings; }
    std::shared_ptr<const TLibrarySettings> SharedSettings() const { return FSettings; }
    const TLibrarySource& Source() const { return *FSource; }
    const TMusicLibrary& Library() const override { return *this; }

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Folders only (after following links): a file beside them is no artist.
    bool AcceptEntry(const TSearchRec& Entry) override;

private:
    std::shared_ptr<const TLibrarySettings> FSettings;
    std::unique_ptr<TLibrarySource> FSource;
};

/// One artist folder; its sub-folders are the albums.
class TArtistItem : public TMusicFolder {
public:
    TArtistItem(TMusicLibrary* Library, const std::string& Name);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TAlbumItem* GetItem(int Index);
    const TMusicLibrary& Library() const override { return *FLibrary; }

    TMusicLibrary* const FLibrary;
    const std::string FName;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Folders only (after following links): a cover picture beside them is no album.
    bool AcceptEntry(const TSearchRec& Entry) override;
};

/// One album folder; its song files are the songs, and with disc folders those of its discs
/// after them.
class TAlbumItem : public TMusicFolder {
public:
    TAlbumItem(TArtistItem* Artist, const std::string& Name);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TSongItem* GetItem(int Index);
    /// The cover file its last listing found; before a listing, or when it found none, the
    /// first cover name in the album folder, whether or not it exists.
    std::string GetCoverFileName() const;
    /// The cover its last listing found (nothing before one).
    const TAlbumCover& GetCover() const { return FCover; }
    /// The cover to find without listing the album here.
    TCoverSearch GetCoverSearch() const;
    /// The decode of its cover, to run on a picture worker: from what its last listing found
    /// when Listed, else found there too.
    PictureLoader::TDecode CoverDecoder(bool Listed) const;
    const TLibrarySettings& GetSettings() const;
    const TMusicLibrary& Library() const override { return *FArtist->FLibrary; }
    /// What the album's first song gave for its cover, for the loads of its cover, until the
    /// album is scanned again from its artist.
    const std::shared_ptr<TEmbeddedCoverCache>& GetEmbeddedCover() const { return FEmbeddedCover; }
    /// Lets go of the bytes of a picture found inside the song; a song without one stays known.
    void ForgetCoverPicture();

    TArtistItem* const FArtist;
    const std::string FName;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Songs only: files (not folders) whose extension is one of the song types, in any case.
    bool AcceptEntry(const TSearchRec& Entry) override;
    /// With disc folders, each sub-folder's listing too.
    bool ListsSubFolders() const override;
    /// Its own songs, then its discs' songs; the cover along the way, from the same listings.
    void MakeChildren(const TFolderRead& Read) override;

private:
    TAlbumCover FCover;
    const std::shared_ptr<TEmbeddedCoverCache> FEmbeddedCover;
};

/// One song file. Its title is its file name less its extension; a disc's song says the disc
/// first ("CD1 · 01 Intro").
class TSongItem : public TObject {
public:
    /// Disc: the disc folder within the album that holds the song; empty for the album's own.
    TSongItem(TAlbumItem* Album, const std::string& Name, const std::string& Disc = {});

    const std::string FTitle;
    const std::string FFileName;
    TAlbumItem* const FAlbum;
    const std::string FDisc;
};

/// The names a song file has in the library, from its path alone: the folder of its folder is
/// the artist, its folder the album, its name less the extension the title.
struct TSongNames {
    std::string Artist, Album, Title;
    /// The album's folder (for a disc's song, the folder above the disc's).
    std::string AlbumPath;
};
TSongNames SongNamesOf(const std::string& FileName);
/// The same for a song of the library at Root, where a song may lie in a disc folder: then
/// the album is the disc's folder's folder, and the title says the disc as the song list does.
TSongNames SongNamesOf(const std::string& FileName, const std::string& Root);
/// Whether a file of that name is a song: its extension is one of the song types, in any case.
bool IsSongName(const std::string& Name, const TLibrarySettings& Settings);
/// Whether a path names a song file of a library with these settings as it lies now: a regular
/// file (after following links) whose extension is one of the song types.
bool IsSongFile(const std::string& Path, const TLibrarySettings& Settings);
