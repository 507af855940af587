#include "uAlbumCover.h"

#include "platform/Exceptions.h"

#include <utility>

QImage LoadAlbumCover(const TAlbumCover& Cover, const TLibrarySettings&, QSize Target, TFit Fit) {
    if (Cover.CoverFile.empty())
        throw EPictureError("no cover in " + Cover.AlbumPath);
    return LoadPicture(Cover.CoverFile, Target, Fit);
}

PictureLoader::TDecode AlbumCoverDecoder(TCoverSearch Search) {
    return [Search = std::move(Search)](QSize Target, TFit Fit) {
        return LoadAlbumCover(Search.Find(), *Search.Settings, Target, Fit);
    };
}

PictureLoader::TDecode AlbumCoverDecoder(TAlbumCover Cover,
                                         std::shared_ptr<const TLibrarySettings> Settings) {
    return [Cover = std::move(Cover), Settings = std::move(Settings)](QSize Target, TFit Fit) {
        return LoadAlbumCover(Cover, *Settings, Target, Fit);
    };
}
