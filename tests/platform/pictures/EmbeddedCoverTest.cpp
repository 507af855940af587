/*
 * Checks which picture is read out of a song file, by building songs with known JPEGs in a
 * temporary folder and comparing the bytes returned with the JPEG's own. The comparison is of
 * whole files, so a picture that was encoded again would fail too. The second test turns to input
 * that must give no picture, and watches standard error throughout.
 */
#include "TestSupport.h"

#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/Picture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The two colours make the front and back files differ, so the bytes tell which one was taken.
constexpr QRgb Red = 0xFFD02020;
constexpr QRgb Blue = 0xFF2040C0;

std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

std::string MakeSongWithPictures(const TTempDir& Dir, const std::string& Name,
                                 const std::vector<TSongPicture>& Pictures) {
    return MakeSongWithPictures(Dir.At(Name), Pictures);
}

// A missing picture becomes a text that equals no JPEG, so a failed comparison says so plainly.
std::string AsString(const std::optional<TPictureBytes>& Bytes) {
    return Bytes ? std::string(Bytes->begin(), Bytes->end()) : std::string("(none)");
}

// The framework makes a new fixture for each test, so each has a folder of its own and names
// cannot clash.
class EmbeddedCoverTest : public testing::Test {
protected:
    std::string Jpeg(const std::string& Name, QRgb Color, int Side = 48) {
        return Dir.WriteFile(Name, JpegBytes(Side, Side, Color));
    }
    TTempDir Dir;
};

} // namespace

// Each format's pictures: the one marked as the front cover though another comes first; MP4's
// covr marks none, so its first picture.
TEST_F(EmbeddedCoverTest, TheFrontCoverComesFirstInEveryFormat) {
    const std::string Back = Jpeg("back.jpg", Blue), Front = Jpeg("front.jpg", Red);
    const struct {
        const char* Song;
        const std::string* Expected;
    } Cases[] = {{"a.mp3", &Front}, {"a.flac", &Front}, {"a.wma", &Front},
                 {"a.ogg", &Front}, {"a.opus", &Front}, {"a.m4a", &Back}};
    for (const auto& Case : Cases) {
        const std::string Song =
            MakeSongWithPictures(Dir, Case.Song, {{Back, false}, {Front, true}});
        EXPECT_EQ(AsString(ReadEmbeddedCover(Song, MaxPictureFileSize)), ReadAll(*Case.Expected))
            << Case.Song;
    }
    // Without a front cover, the first picture.
    const std::string Song = MakeSongWithPictures(Dir, "b.mp3", {{Back, false}, {Front, false}});
    EXPECT_EQ(AsString(ReadEmbeddedCover(Song, MaxPictureFileSize)), ReadAll(Back));
}

// A song that cannot be parsed, holds nothing or is no file at all, and a picture over the
// limit: no picture, and nothing said.
TEST_F(EmbeddedCoverTest, BadSongsAndLargePicturesGiveNothingQuietly) {
    const std::string Cover = Jpeg("cover.jpg", Red, 400);
    const std::string Song = MakeSongWithPictures(Dir, "song.mp3", {{Cover, true}});
    // The limit is inclusive: at Size - 1 bytes the cover is refused, at exactly Size it is
    // returned.
    const std::size_t Size = ReadAll(Cover).size();
    const std::string Plain = MakeSongWithPictures(Dir, "plain.flac", {});
    std::string Garbage(5000, '\0');
    // A fixed pattern, the same on every run: the first bytes are 0, 138 and 25.
    for (size_t I = 0; I < Garbage.size(); ++I)
        Garbage[I] = static_cast<char>(I * 7919 % 251);
    const std::string Fifo = Dir.At("fifo.mp3");
    // Opening a pipe that nobody writes to normally blocks, so a reader that does not check the
    // kind of file would hang here.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // An ID3v2 header promising a large tag, and nothing after it.
    const std::string Promise = std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + "APIC";

    // Starts only once the songs are made, so what is captured comes from the reading alone.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadEmbeddedCover(Song, Size - 1));
    EXPECT_EQ(AsString(ReadEmbeddedCover(Song, Size)), ReadAll(Cover));
    EXPECT_FALSE(ReadEmbeddedCover(Plain, MaxPictureFileSize));
    // The M4A header holds zero bytes, hence its explicit length of 12. It is written as two
    // literals because the "f" of "ftyp" would otherwise be read as another digit of \x10.
    for (const std::string& Bad :
         {Dir.WriteFile("garbage.mp3", Garbage), Dir.WriteFile("garbage.flac", Garbage),
          Dir.WriteFile("garbage.m4a", std::string("\0\0\0\x10"
                                                   "ftypM4A ",
                                                   12) +
                                           Garbage),
          Dir.WriteFile("empty.ogg"), Dir.WriteFile("promise.mp3", Promise), Fifo,
          Dir.MakeDir("folder.mp3"), Dir.At("missing.mp3")})
        EXPECT_FALSE(ReadEmbeddedCover(Bad, MaxPictureFileSize)) << Bad;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
