#pragma once

#include "uMusicLib.h"

#include <memory>
#include <string>
#include <vector>

// A household's pictures or videos as a tree that mirrors its folders, read lazily as the music
// is: the root holds the folders that hold such files, a folder the files.

class TMediaFolder;
class TMediaFile;

/// The extensions that make a file a picture, in any letter case.
const std::vector<std::string>& PictureTypes();

/// The root of a folder tree of pictures or videos. Its children are every folder of the tree,
/// the root's own included, that holds files of the library's types, each named by its path below
/// the root, in the order a file manager shows the tree (a folder before the folders inside it).
/// Folders that hold none are passed over, so that no folder opened is empty. The walk goes at
/// most MaxDepth folders deep, looks at most at MaxFolders folders, and visits a folder reached
/// again through a link only once.
class TMediaLibrary : public TDirectoryItem {
public:
    static constexpr int MaxDepth = 16;
    static constexpr int MaxFolders = 50000;

    /// Types: the extensions (without the dot) of the files it holds, in any letter case.
    TMediaLibrary(std::string Path, std::vector<std::string> Types);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TMediaFolder* GetItem(int Index);
    /// Whether a file of that name is one of the library's kind.
    bool IsMediaName(const std::string& Name) const;
    /// The walk of the whole tree; it holds no reference into the tree.
    std::function<TFolderRead()> Reader() const override;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Each folder the walk found, with its files taken from the walk's own listing.
    void MakeChildren(const TFolderRead& Read) override;

private:
    std::shared_ptr<const std::vector<std::string>> FTypes;
};

/// One folder of a media library: its files of the library's types, in listing order.
class TMediaFolder : public TDirectoryItem {
public:
    /// Name: the folder's path below the root ("2024/Summer"); empty for the root itself.
    TMediaFolder(TMediaLibrary* Library, const std::string& Name);
    int GetCount() { return TDirectoryItem::GetCount(); }
    TMediaFile* GetItem(int Index);
    /// The folder as the screens name it: its path below the root with " / " between the
    /// folders ("2024 / Summer"); the root by its own name.
    std::string DisplayPath() const;

    TMediaLibrary* const FLibrary;
    const std::string FName;

protected:
    std::unique_ptr<TObject> CreateItem(const std::string& Name) override;
    /// Files only (after following links), of the library's types.
    bool AcceptEntry(const TSearchRec& Entry) override;
};

/// One picture or video file. Its title is its file name less its extension.
class TMediaFile : public TObject {
public:
    TMediaFile(TMediaFolder* Folder, const std::string& Name);

    const std::string FTitle;
    const std::string FFileName;
    TMediaFolder* const FFolder;
};
