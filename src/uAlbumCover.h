#pragma once

#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/Picture.h"
#include "platform/pictures/PictureLoader.h"
#include "uMusicLib.h"

#include <QImage>
#include <QSize>
#include <memory>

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
