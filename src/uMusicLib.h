#pragma once

#include "platform/FolderListing.h"
#include "platform/ObjectList.h"

#include <memory>
#include <string>

// The music collection as an in-memory tree that mirrors its folders: the root holds artists,
// an artist albums, an album songs. Folders are listed lazily, one per scan; no file is opened.

/// The root of the item classes: what a folder item's owning list holds.
class TObject {
public:
    virtual ~TObject() = default;
};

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

protected:
    virtual std::unique_ptr<TObject> CreateItem(const std::string& Name) = 0;
    /// Whether an entry becomes a child: any name but "." and "..".
    virtual bool AcceptEntry(const TSearchRec& Entry);

private:
    TObjectList<TObject> FItems;
    bool FScanned = false;
    std::string FPath;
};

class TArtistItem;
class TAlbumItem;
class TSongItem;

/// The music root folder; its sub-folders are the artists.
class TMusicLibrary : public TDirectoryItem {
public:
    explicit TMusicLibrary(std::string Path);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TArtistItem* GetItem(int Index);

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Folders only (after following links): a file beside them is no artist.
    bool AcceptEntry(const TSearchRec& Entry) override;
};

/// One artist folder; its sub-folders are the albums.
class TArtistItem : public TDirectoryItem {
public:
    TArtistItem(TMusicLibrary* Library, const std::string& Name);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TAlbumItem* GetItem(int Index);

    const std::string FName;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Folders only (after following links): a cover picture beside them is no album.
    bool AcceptEntry(const TSearchRec& Entry) override;
};

/// One album folder; its song files are the songs.
class TAlbumItem : public TDirectoryItem {
public:
    TAlbumItem(TArtistItem* Artist, const std::string& Name);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TSongItem* GetItem(int Index);
    /// The album's cover file, whether or not it exists.
    std::string GetCoverFileName() const;

    TArtistItem* const FArtist;
    const std::string FName;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Songs only: files (not folders) whose extension is ".MP3" or ".WMA" in any case.
    bool AcceptEntry(const TSearchRec& Entry) override;
};

/// One song file. Its title is its file name less the extension.
class TSongItem : public TObject {
public:
    TSongItem(TAlbumItem* Album, const std::string& Name);

    const std::string FTitle;
    const std::string FFileName;
    TAlbumItem* const FAlbum;
};

/// The names a song file has in the library, from its path alone: the folder of its folder is
/// the artist, its folder the album, its name less the extension the title.
struct TSongNames {
    std::string Artist, Album, Title;
};
TSongNames SongNamesOf(const std::string& FileName);
