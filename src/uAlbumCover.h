#pragma once

#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/Picture.h"
#include "platform/pictures/PictureLoader.h"
#include "uMusicLib.h"

#include <QImage>
#include <QSize>
#include <cstddef>
#include <memory>
#include <string>

// An album's cover picture, read and decoded on the picture loader's workers: the grid's tiles
// find the cover there too, the album screen takes what its listing found.

/// Reads and decodes an album's cover at Target: its cover file; with embedded covers and no
/// cover file, the picture inside its first song, which Embedded keeps for the album's next
/// loads (no picture as well). Throws EPictureError when it has none, or it cannot be loaded.
/// Safe on any thread.
QImage LoadAlbumCover(const TAlbumCover& Cover, const TLibrarySettings& Settings,
                      TEmbeddedCoverCache& Embedded, QSize Target, TFit Fit);

/// The decode of a cover still to be found: the search runs on the worker too, unless the
/// album's song has been read already.
PictureLoader::TDecode AlbumCoverDecoder(TCoverSearch Search,
                                         std::shared_ptr<TEmbeddedCoverCache> Embedded);
/// The decode of a cover already found.
PictureLoader::TDecode AlbumCoverDecoder(TAlbumCover Cover,
                                         std::shared_ptr<const TLibrarySettings> Settings,
                                         std::shared_ptr<TEmbeddedCoverCache> Embedded);

/// The picture inside a song as a file of its own, for those who take covers by file (the
/// desktop's media controls): Base + ".jpg" or ".png" as its bytes say; one over
/// MaxHandedOutBytes is saved as a PNG, scaled down where it is larger than MaxHandedOutSide
/// pixels. Empty
/// when the song holds no picture that decodes, or the file cannot be written. Safe on any thread.
constexpr std::size_t MaxHandedOutBytes = 8u * 1024 * 1024;
constexpr int MaxHandedOutSide = 1024;
std::string SaveEmbeddedCover(const std::string& SongFile, const std::string& Base);
