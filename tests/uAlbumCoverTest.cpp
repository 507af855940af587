#include "TestSupport.h"

#include "platform/base/Exceptions.h"
#include "uAlbumCover.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Red = 0xFFD02020;
constexpr QRgb Blue = 0xFF2040C0;

QByteArray ReadAll(const std::string& Path) {
    QFile In(QString::fromStdString(Path));
    return In.open(QIODevice::ReadOnly) ? In.readAll() : QByteArray();
}

class AlbumCoverTest : public testing::Test {
protected:
    AlbumCoverTest() { Settings.EmbeddedCovers = true; }

    QImage Load(const TAlbumCover& Cover, TEmbeddedCoverCache& Embedded) {
        return LoadAlbumCover(Cover, Settings, Embedded, QSize(32, 32), TFit::Stretch);
    }
    static bool Shows(const QImage& Picture, QRgb Color) {
        const QRgb Middle = Picture.pixel(16, 16);
        return std::abs(qRed(Middle) - qRed(Color)) < 12 &&
               std::abs(qBlue(Middle) - qBlue(Color)) < 12;
    }

    TTempDir Dir;
    TLibrarySettings Settings;
};

} // namespace

// The cover file where there is one; otherwise the song's picture, read once and then taken
// from the album's cache, as is a song without one; without the setting no song is opened.
TEST_F(AlbumCoverTest, AnAlbumsSongIsReadOnceAndOnlyWithoutACoverFile) {
    const std::string Red64 = Dir.WriteFile("red.jpg", JpegBytes(64, 64, Red));
    const std::string Song = MakeSongWithPictures(Dir.At("song.mp3"), {{Red64, true}});
    const std::string Bare = MakeSongWithPictures(Dir.At("bare.mp3"), {});
    const std::string Folder = Dir.WriteFile("Folder.jpg", JpegBytes(64, 64, Blue));

    long long Reads = EmbeddedCoverReadCount();
    TEmbeddedCoverCache WithFile;
    EXPECT_TRUE(Shows(Load({Dir.Path(), Folder, Song}, WithFile), Blue));
    EXPECT_EQ(EmbeddedCoverReadCount(), Reads);

    TEmbeddedCoverCache Embedded;
    EXPECT_TRUE(Shows(Load({Dir.Path(), "", Song}, Embedded), Red));
    EXPECT_TRUE(Shows(Load({Dir.Path(), "", Song}, Embedded), Red));
    EXPECT_EQ(EmbeddedCoverReadCount(), Reads + 1);
    Embedded.Forget();
    EXPECT_TRUE(Shows(Load({Dir.Path(), "", Song}, Embedded), Red));
    EXPECT_EQ(EmbeddedCoverReadCount(), Reads + 2);

    Reads = EmbeddedCoverReadCount();
    TEmbeddedCoverCache Without;
    for (int I = 0; I < 2; ++I) {
        EXPECT_THROW(Load({Dir.Path(), "", Bare}, Without), EPictureError);
        Without.Forget(); // a song without a picture stays known
    }
    EXPECT_EQ(EmbeddedCoverReadCount(), Reads + 1);
    TEmbeddedCoverCache NoSong;
    EXPECT_THROW(Load({Dir.Path(), "", ""}, NoSong), EPictureError);

    Settings.EmbeddedCovers = false;
    TEmbeddedCoverCache Off;
    EXPECT_THROW(Load({Dir.Path(), "", Song}, Off), EPictureError);
    EXPECT_EQ(EmbeddedCoverReadCount(), Reads + 1);
}

// A song cut short inside its picture (the tag or block declares more bytes than the file
// holds) gives no cover, whatever TagLib makes of it.
TEST_F(AlbumCoverTest, APictureCutShortIsNoCover) {
    const std::string Cover = Dir.WriteFile("cover.jpg", JpegBytes(400, 400, Red));
    const QByteArray Picture = ReadAll(Cover);
    for (const char* Name : {"cut.mp3", "cut.flac", "cut.m4a", "cut.wma"}) {
        const std::string Song = MakeSongWithPictures(Dir.At(Name), {{Cover, true}});
        const QByteArray Whole = ReadAll(Song);
        const qsizetype At = Whole.indexOf(Picture);
        ASSERT_GE(At, 0) << Name;
        Dir.WriteFile(Name, Whole.left(At + Picture.size() / 2).toStdString());
        TEmbeddedCoverCache Embedded;
        EXPECT_THROW(Load({Dir.Path(), "", Song}, Embedded), EPictureError) << Name;
    }
}
