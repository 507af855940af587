/*
 * Turns an album's cover into a decoded picture, preferring a cover file to the picture embedded
 * in a song. What the song held is kept in the TEmbeddedCoverCache passed in, either as bytes or
 * as a note that there are none, so later loads need not open the song again. The two decoder
 * makers only pack their arguments into a function to be run later, one with the folder search
 * still to do, one with its result. These paths fail by throwing EPictureError, while
 * SaveEmbeddedCover bypasses the cache and answers with an empty path.
 */
#include "uAlbumCover.h"

#include "platform/base/Exceptions.h"
#include "platform/system/StateFile.h"

#include <QFile>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// JPEG or PNG, decoded as a cover file of that kind is; bytes that do not decode count as no
// picture.
QImage DecodeEmbedded(const TPictureBytes& Bytes, TEmbeddedCoverCache& Embedded, QSize Target,
                      TFit Fit) {
    try {
        return DecodePicture(EmbeddedPictureName(Bytes), Bytes.data(), Bytes.size(), Target, Fit);
    } catch (const EPictureError&) {
        // Later loads then fail at once instead of decoding the same bytes again; the rethrow
        // makes this load fail too.
        Embedded.SetNone();
        throw;
    }
}

QImage LoadEmbeddedCover(const std::string& Song, TEmbeddedCoverCache& Embedded, QSize Target,
                         TFit Fit) {
    if (Embedded.State() == TEmbeddedCoverCache::None)
        throw EPictureError("no picture in " + Song);
    // The shared pointer taken here keeps the bytes alive through the decode, even if the cache
    // lets go of them meanwhile.
    if (const std::shared_ptr<const TPictureBytes> Bytes = Embedded.Bytes())
        return DecodeEmbedded(*Bytes, Embedded, Target, Fit);
    std::optional<TPictureBytes> Found = ReadEmbeddedCover(Song, MaxPictureFileSize);
    if (!Found || EmbeddedPictureName(*Found).empty()) {
        Embedded.SetNone();
        throw EPictureError("no picture in " + Song);
    }
    const std::shared_ptr<const TPictureBytes> Bytes = Embedded.SetFound(std::move(*Found));
    return DecodeEmbedded(*Bytes, Embedded, Target, Fit);
}

} // namespace

QImage LoadAlbumCover(const TAlbumCover& Cover, const TLibrarySettings& Settings,
                      TEmbeddedCoverCache& Embedded, QSize Target, TFit Fit) {
    // A failure to load the cover file is passed on as it is: the song is not tried in its place.
    if (!Cover.CoverFile.empty())
        return LoadPicture(Cover.CoverFile, Target, Fit);
    if (!Settings.EmbeddedCovers || Cover.FirstSong.empty())
        throw EPictureError("no cover in " + Cover.AlbumPath);
    return LoadEmbeddedCover(Cover.FirstSong, Embedded, Target, Fit);
}

PictureLoader::TDecode AlbumCoverDecoder(TCoverSearch Search,
                                         std::shared_ptr<TEmbeddedCoverCache> Embedded) {
    // The function owns its search and shares the cache, so it may run after the caller has
    // returned.
    return [Search = std::move(Search), Embedded = std::move(Embedded)](QSize Target, TFit Fit) {
        // The song was read because no cover file was found: until the album is scanned again
        // neither is looked for.
        if (Search.Settings->EmbeddedCovers) {
            if (Embedded->State() == TEmbeddedCoverCache::None)
                throw EPictureError("no picture in the songs of " + Search.AlbumPath);
            if (const std::shared_ptr<const TPictureBytes> Bytes = Embedded->Bytes())
                return DecodeEmbedded(*Bytes, *Embedded, Target, Fit);
        }
        return LoadAlbumCover(Search.Find(), *Search.Settings, *Embedded, Target, Fit);
    };
}

PictureLoader::TDecode AlbumCoverDecoder(TAlbumCover Cover,
                                         std::shared_ptr<const TLibrarySettings> Settings,
                                         std::shared_ptr<TEmbeddedCoverCache> Embedded) {
    return [Cover = std::move(Cover), Settings = std::move(Settings),
            Embedded = std::move(Embedded)](QSize Target, TFit Fit) {
        return LoadAlbumCover(Cover, *Settings, *Embedded, Target, Fit);
    };
}

std::string SaveEmbeddedCover(const std::string& SongFile, const std::string& Base) {
    const std::optional<TPictureBytes> Found = ReadEmbeddedCover(SongFile, MaxPictureFileSize);
    if (!Found)
        return {};
    const std::string Kind = EmbeddedPictureName(*Found);
    if (Kind.empty())
        return {};
    try {
        // Decoded in any case, so that only a picture that shows is handed out; never enlarged.
        const QSize Stored = StoredPictureSize(Kind, Found->data(), Found->size());
        // A stored size that is unknown counts as too large, so the limit holds for it as well.
        // For example, 800 x 600 is decoded as it is, while 3000 x 1500 is fitted into 1024 x
        // 1024.
        const bool Fits = Stored.isValid() && Stored.width() <= MaxHandedOutSide &&
                          Stored.height() <= MaxHandedOutSide;
        const QImage Small =
            DecodePicture(Kind, Found->data(), Found->size(),
                          Fits ? QSize() : QSize(MaxHandedOutSide, MaxHandedOutSide),
                          Fits ? TFit::None : TFit::Proportional);
        // Bytes within the limit are written unchanged, whatever their size in pixels; the decode
        // above then served only as a test.
        if (Found->size() <= MaxHandedOutBytes) {
            const std::string File = Base + Kind.substr(Kind.rfind('.'));
            WriteFileAtomically(File, std::string_view(reinterpret_cast<const char*>(Found->data()),
                                                       Found->size()));
            return File;
        }
        const std::string File = Base + ".png";
        if (!Small.save(QFile::decodeName(File.c_str()), "PNG"))
            return {};
        return File;
    } catch (const std::exception&) {
        return {};
    }
}
