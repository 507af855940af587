#pragma once

#include "platform/network/HttpCache.h"
#include "platform/network/SubsonicClient.h"
#include "uMusicLib.h"

#include <memory>
#include <string>

class TServerState;

/// A Subsonic-API music server's folders as the library's source: the top folders of its music
/// folders are the artists, their sub-folders the albums and their files the songs, named by
/// the folder and file names (the last parts of the paths the server gives, never its tags),
/// under the library's rules for songs, disc folders and order. Its paths are the server's
/// address, then the names, as a folder tree's would be. The server's lists are kept for the
/// run and read again once it says its library has changed; covers are fetched at the size
/// they are drawn and kept on disk; songs stream as the server stores them.
class TServerSource : public TLibrarySource {
public:
    /// The largest cover kept on disk, all covers together.
    static constexpr std::uint64_t MaxCoverBytes = 256u * 1024 * 1024;

    /// Covers: the folder the covers are kept in (by default $XDG_CACHE_HOME/tunla/covers).
    TServerSource(TSubsonicAccount Account, TLibrarySettings Settings,
                  std::string Covers = CacheFolder("covers"));
    ~TServerSource() override;

    /// The library's root path for the server at Url: its address without credentials.
    static std::string RootOf(const std::string& Url);

    std::function<TFolderRead()> Reader(const std::string& Path, bool SubFolders) const override;
    PictureLoader::TDecode CoverDecoder(const TAlbumItem& Album, bool Listed) const override;
    std::function<TAlbumCover()> CoverFileFinder(const std::string& AlbumPath) const override;
    std::function<bool()> SongChecker(const std::string& Path) const override;
    std::optional<std::string> StreamOf(const std::string& Path) const override;
    std::function<void()> PlayedTeller(const std::string& Path) const override;
    std::function<void()> ReadAhead(const std::string& AlbumPath) const override;
    std::string FolderWord() const override;

private:
    std::shared_ptr<TServerState> FState;
};
