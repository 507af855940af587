#include "TestSupport.h"

#include "platform/base/Exceptions.h"
#include "platform/pictures/Picture.h"

#include <QBuffer>
#include <QColor>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each channel apart, so swapped channels or un-inverted CMYK show.
constexpr QRgb Blue = 0xFF3080C0;

void ExpectNear(QRgb Actual, QRgb Expected, const char* What) {
    SCOPED_TRACE(What);
    EXPECT_NEAR(qRed(Actual), qRed(Expected), 12);
    EXPECT_NEAR(qGreen(Actual), qGreen(Expected), 12);
    EXPECT_NEAR(qBlue(Actual), qBlue(Expected), 12);
    EXPECT_EQ(qAlpha(Actual), 255);
}

QImage Decode(const std::string& Bytes, QSize Target = {}, TFit Fit = TFit::None,
              const std::string& Name = "Folder.jpg") {
    return DecodePicture(Name, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(),
                         Target, Fit);
}

// A valid JPEG whose frame header claims another size.
std::string WithFrameSize(std::string Bytes, int Width, int Height) {
    for (std::size_t I = 2; I + 9 < Bytes.size(); ++I)
        if (static_cast<unsigned char>(Bytes[I]) == 0xFF &&
            static_cast<unsigned char>(Bytes[I + 1]) == 0xC0) {
            Bytes[I + 5] = static_cast<char>(Height >> 8);
            Bytes[I + 6] = static_cast<char>(Height & 0xFF);
            Bytes[I + 7] = static_cast<char>(Width >> 8);
            Bytes[I + 8] = static_cast<char>(Width & 0xFF);
            return Bytes;
        }
    ADD_FAILURE() << "no SOF0 marker";
    return Bytes;
}

// Bytes put in before the Nth (from 1) marker FF Code; more than the decoder reads ahead in
// scan data, which would hide a few.
std::string WithStrayBytes(std::string Bytes, unsigned char Code, int Nth) {
    for (std::size_t I = 2; I + 1 < Bytes.size(); ++I)
        if (static_cast<unsigned char>(Bytes[I]) == 0xFF &&
            static_cast<unsigned char>(Bytes[I + 1]) == Code && --Nth == 0)
            return Bytes.insert(I, std::string(16, '\x12'));
    ADD_FAILURE() << "no such marker";
    return Bytes;
}

std::string PngBytes(int Width = 32, int Height = 32, QRgb Color = Blue,
                     QImage::Format Format = QImage::Format_RGB32) {
    QImage Picture(Width, Height, Format);
    Picture.fill(QColor::fromRgba(Color));
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "PNG");
    return Data.toStdString();
}

std::uint32_t Crc32(const std::string& Bytes) {
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (const char C : Bytes) {
        Crc ^= static_cast<unsigned char>(C);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = Crc & 1 ? 0xEDB88320u ^ (Crc >> 1) : Crc >> 1;
    }
    return ~Crc;
}

// A valid PNG whose header claims another size, its checksum made to match.
std::string PngWithSize(std::string Bytes, std::uint32_t Width, std::uint32_t Height) {
    // The signature (8 bytes), then IHDR: length (4), type (4), width, height, ... and its CRC.
    auto Put = [&](std::size_t At, std::uint32_t Value) {
        for (int I = 0; I < 4; ++I)
            Bytes[At + I] = static_cast<char>(Value >> (24 - 8 * I));
    };
    Put(16, Width);
    Put(20, Height);
    Put(29, Crc32(Bytes.substr(12, 17)));
    return Bytes;
}

} // namespace

TEST(Picture, PngDecodesWithTheLimitsOfAJpeg) {
    const QImage Full = Decode(PngBytes(64, 48), {}, TFit::None, "a/cover.PNG");
    ASSERT_EQ(Full.size(), QSize(64, 48));
    ExpectNear(Full.pixel(32, 24), Blue, "opaque");
    const QImage Small = Decode(PngBytes(400, 200), {300, 300}, TFit::Proportional, "folder.png");
    EXPECT_EQ(Small.size(), QSize(300, 150));
    ExpectNear(Small.pixel(150, 75), Blue, "scaled");
    // A transparent cover keeps its transparency for the tile's colour to show through.
    const QImage Clear = Decode(PngBytes(8, 8, qRgba(255, 0, 0, 0), QImage::Format_ARGB32), {},
                                TFit::None, "cover.png");
    ASSERT_FALSE(Clear.isNull());
    EXPECT_EQ(qAlpha(Clear.pixel(4, 4)), 0);
    // The same picture under a header that claims too many pixels is refused before decoding.
    try {
        Decode(PngWithSize(PngBytes(), 20000, 20000), {150, 150}, TFit::Stretch, "cover.png");
        ADD_FAILURE() << "huge PNG decoded";
    } catch (const EPictureError& Error) {
        EXPECT_NE(std::string(Error.what()).find("too large"), std::string::npos) << Error.what();
    }
    // Every kind of PNG comes out in the picture's colours: a palette, grey, 16 bits a channel.
    for (const QImage::Format Format :
         {QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_RGBA64}) {
        SCOPED_TRACE(Format);
        QImage Kind = QImage(16, 16, QImage::Format_RGB32);
        Kind.fill(QColor::fromRgba(Blue));
        Kind = Kind.convertToFormat(Format);
        QByteArray Data;
        QBuffer Buffer(&Data);
        Buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Kind.save(&Buffer, "PNG"));
        const QRgb Expected = Kind.pixel(8, 8);
        ExpectNear(Decode(Data.toStdString(), {}, TFit::None, "cover.png").pixel(8, 8), Expected,
                   "kind");
    }
    // Within the bound, though larger than Qt's own ceiling: as a JPEG of that size would.
    EXPECT_EQ(Decode(PngBytes(6000, 6000), {150, 150}, TFit::Stretch, "cover.png").size(),
              QSize(150, 150));
}

TEST(Picture, EveryJpegKindDecodesItsColour) {
    const int Grey = qGray(Blue);
    const struct {
        TJpegKind Kind;
        const char* Name;
        QRgb Expected;
    } Cases[] = {
        {TJpegKind::Baseline, "baseline", Blue},
        {TJpegKind::Progressive, "progressive", Blue},
        {TJpegKind::Arithmetic, "arithmetic", Blue},
        {TJpegKind::Grey, "grey", qRgb(Grey, Grey, Grey)},
        {TJpegKind::Cmyk, "cmyk", Blue},
        {TJpegKind::AdobeCmyk, "adobe cmyk", Blue},
        {TJpegKind::Ycck, "ycck", Blue},
    };
    for (const auto& Case : Cases) {
        const std::string Bytes = JpegBytes(64, 48, Blue, Case.Kind);
        const QImage Full = Decode(Bytes);
        ASSERT_EQ(Full.size(), QSize(64, 48)) << Case.Name;
        ExpectNear(Full.pixel(32, 24), Case.Expected, Case.Name);
        // Scaled in the decoder and then smoothly: the colour stays.
        const QImage Small = Decode(Bytes, {20, 10}, TFit::Stretch);
        ASSERT_EQ(Small.size(), QSize(20, 10)) << Case.Name;
        ExpectNear(Small.pixel(10, 5), Case.Expected, Case.Name);
    }
}

TEST(Picture, DecodesAtTheSmallestScaleThatCoversTheDrawnSize) {
    const struct {
        QSize Picture, Target;
        TFit Fit;
        QSize Decoded, Drawn;
    } Cases[] = {
        {{1600, 1600}, {150, 150}, TFit::Stretch, {200, 200}, {150, 150}},
        {{1500, 1500}, {150, 150}, TFit::Stretch, {188, 188}, {150, 150}},
        {{800, 600}, {150, 150}, TFit::Stretch, {200, 150}, {150, 150}},
        {{400, 200}, {300, 300}, TFit::Proportional, {300, 150}, {300, 150}},
        {{200, 400}, {300, 300}, TFit::Proportional, {150, 300}, {150, 300}},
        {{401, 199}, {300, 300}, TFit::Proportional, {301, 150}, {300, 148}},
        {{100, 100}, {300, 300}, TFit::Proportional, {100, 100}, {300, 300}},
        {{800, 600}, {150, 150}, TFit::None, {800, 600}, {800, 600}},
        {{800, 600}, {}, TFit::Stretch, {800, 600}, {800, 600}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << Case.Picture.width() << "x" << Case.Picture.height() << " at "
                     << Case.Target.width() << "x" << Case.Target.height());
        const long long Before = PictureDecodeCount();
        const QImage Picture = Decode(JpegBytes(Case.Picture.width(), Case.Picture.height(), Blue),
                                      Case.Target, Case.Fit);
        EXPECT_EQ(PictureDecodeCount(), Before + 1);
        EXPECT_EQ(LastPictureDecodeSize(), Case.Decoded);
        EXPECT_EQ(Picture.size(), Case.Drawn);
    }
}

TEST(Picture, ProportionalFitsAnyTarget) {
    EXPECT_EQ(DrawnSize({400, 200}, {300, 100}, TFit::Proportional), QSize(200, 100));
    EXPECT_EQ(DrawnSize({200, 400}, {100, 300}, TFit::Proportional), QSize(100, 200));
    EXPECT_EQ(DrawnSize({3000, 1}, {300, 300}, TFit::Proportional), QSize(300, 1));
}

TEST(Picture, BadFilesFailFast) {
    TTempDir Dir;
    const std::string Jpeg = JpegBytes(256, 256, Blue);
    const std::string Png = PngBytes();
    const struct {
        const char* Name;
        std::string (*Make)(const TTempDir&, const std::string& Jpeg, const std::string& Png);
    } Cases[] = {
        {"missing", [](const TTempDir& D, const std::string&,
                       const std::string&) { return D.At("none/Folder.jpg"); }},
        {"truncated",
         [](const TTempDir& D, const std::string& J, const std::string&) {
             return D.WriteFile("cut/Folder.jpg", J.substr(0, J.size() / 2));
         }},
        {"empty", [](const TTempDir& D, const std::string&,
                     const std::string&) { return D.WriteFile("empty/Folder.jpg"); }},
        {"truncated png",
         [](const TTempDir& D, const std::string&, const std::string& P) {
             return D.WriteFile("cutpng/cover.png", P.substr(0, P.size() / 2));
         }},
        {"a gif named jpg",
         [](const TTempDir& D, const std::string&, const std::string&) {
             return D.WriteFile("gif/Folder.jpg", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
         }},
        {"huge frame",
         [](const TTempDir& D, const std::string& J, const std::string&) {
             return D.WriteFile("huge/Folder.jpg", WithFrameSize(J, 65000, 65000));
         }},
        {"fifo",
         [](const TTempDir& D, const std::string&, const std::string&) {
             const std::string Name = D.MakeDir("fifo") + "/Folder.jpg";
             EXPECT_EQ(::mkfifo(Name.c_str(), 0600), 0);
             return Name;
         }},
        {"link to /dev/zero",
         [](const TTempDir& D, const std::string&, const std::string&) {
             const std::string Name = D.MakeDir("zero") + "/Folder.jpg";
             std::filesystem::create_symlink("/dev/zero", Name);
             return Name;
         }},
        {"folder", [](const TTempDir& D, const std::string&,
                      const std::string&) { return D.MakeDir("dir/Folder.jpg"); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Name = Case.Make(Dir, Jpeg, Png);
        EXPECT_THROW(LoadPicture(Name, {150, 150}, TFit::Stretch), EPictureError);
    }
    // A big picture in many scans would keep the screen waiting for seconds: refused once the
    // scans read add up past the bound, while the same picture in one scan decodes.
    EXPECT_THROW(
        Decode(JpegBytes(6000, 6000, Blue, TJpegKind::GreyManyScans), {150, 150}, TFit::Stretch),
        EPictureError);
    EXPECT_NO_THROW(
        Decode(JpegBytes(6000, 6000, Blue, TJpegKind::Grey), {150, 150}, TFit::Stretch));
    // The frame size is refused before the decoder allocates anything for it.
    try {
        Decode(WithFrameSize(Jpeg, 65000, 65000));
        ADD_FAILURE() << "huge frame decoded";
    } catch (const EPictureError& Error) {
        EXPECT_NE(std::string(Error.what()).find("too large"), std::string::npos) << Error.what();
    }
}

// The decoder is chosen by the bytes, whatever the name says: a PNG saved as cover.jpg is a PNG.
TEST(Picture, KindComesFromTheBytesWhateverTheName) {
    const std::string Jpeg = JpegBytes(16, 16, Blue), Png = PngBytes(16, 16);
    for (const char* Name :
         {"a/Folder.jpg", "a/cover.png", "a/Folder.jpg.bak", "Folder", "x.gif"}) {
        SCOPED_TRACE(Name);
        ExpectNear(Decode(Jpeg, {}, TFit::None, Name).pixel(8, 8), Blue, "jpeg");
        ExpectNear(Decode(Png, {}, TFit::None, Name).pixel(8, 8), Blue, "png");
        const auto Data = reinterpret_cast<const unsigned char*>(Png.data());
        EXPECT_EQ(StoredPictureSize(Name, Data, Png.size()), QSize(16, 16));
    }
    for (const std::string& Other :
         {std::string("GIF89a\x10\x00\x10\x00", 10), std::string("BM\x36\x03\x00\x00"),
          std::string("\x89PNG"), std::string("\xff"), std::string()})
        EXPECT_THROW(Decode(Other, {}, TFit::None, "cover.png"), EPictureError);
}

// A picture that cannot be decoded says nothing on standard error: libpng's messages stay in.
TEST(Picture, DamagedPngIsQuiet) {
    const std::string Png = PngBytes(64, 64);
    std::string BadCrc = Png;
    BadCrc[30] = static_cast<char>(BadCrc[30] ^ 0xff);
    std::string BadData = Png;
    BadData[BadData.size() - 20] = static_cast<char>(BadData[BadData.size() - 20] ^ 0x55);
    for (const std::string& Bytes : {Png.substr(0, Png.size() / 2), BadCrc, BadData,
                                     PngWithSize(Png, 64, 65), Png.substr(0, 20)}) {
        testing::internal::CaptureStderr();
        try {
            Decode(Bytes, {150, 150}, TFit::Stretch, "cover.png");
        } catch (const EPictureError&) {
        }
        const auto Data = reinterpret_cast<const unsigned char*>(Bytes.data());
        (void)StoredPictureSize("cover.png", Data, Bytes.size());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(Picture, ResolveFileNameFindsTheNameInAnyCase) {
    const struct {
        std::vector<std::string> Files;
        std::string Expected; // empty: the name asked for, unchanged
    } Cases[] = {
        {{"folder.jpg"}, "folder.jpg"},
        {{"FOLDER.JPG"}, "FOLDER.JPG"},
        {{"folder.jpg", "Folder.jpg", "FOLDER.JPG"}, "Folder.jpg"},
        {{"folder.jpg", "FOLDER.JPG"}, "FOLDER.JPG"},
        {{"Folder.jpeg", "Folder.jpg.bak"}, ""},
        {{}, ""},
    };
    for (const auto& Case : Cases) {
        TTempDir Dir;
        for (const std::string& File : Case.Files)
            WriteJpeg(Dir.WriteFile(File), 8, 8, Blue);
        const std::string Asked = Dir.At("Folder.jpg");
        const std::string Expected = Case.Expected.empty() ? Asked : Dir.At(Case.Expected);
        EXPECT_EQ(ResolveFileName(Asked), Expected) << testing::PrintToString(Case.Files);
        if (!Case.Expected.empty()) {
            EXPECT_EQ(LoadPicture(Asked, {}, TFit::None).size(), QSize(8, 8));
        }
    }
    EXPECT_EQ(ResolveFileName("/no/such/folder/Folder.jpg"), "/no/such/folder/Folder.jpg");
}

TEST(Picture, ExifOrientationShowsThePictureUpright) {
    // Stored with a colour in each quarter; each orientation shows them in its own corners.
    constexpr QRgb A = 0xFFD02020, B = 0xFF20C040, C = Blue, D = 0xFFE0D020;
    const auto Quarters = [=](int X, int Y) {
        return Y < 200 ? (X < 400 ? A : B) : (X < 400 ? C : D);
    };
    const std::string Stored = JpegBytes(800, 400, Quarters);
    const struct {
        int Orientation;
        QRgb TopLeft, TopRight, BottomLeft, BottomRight;
    } Cases[] = {
        {1, A, B, C, D}, // as stored
        {2, B, A, D, C}, // mirrored left to right
        {3, D, C, B, A}, // half a turn
        {4, C, D, A, B}, // mirrored top to bottom
        {5, A, C, B, D}, // mirrored on the diagonal from the top left
        {6, C, A, D, B}, // stored a quarter turn back: shown turned clockwise
        {7, D, B, C, A}, // mirrored on the other diagonal
        {8, B, D, A, C}, // stored a quarter turn clockwise: shown turned back
    };
    for (const bool BigEndian : {true, false}) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(testing::Message() << "orientation " << Case.Orientation
                                            << (BigEndian ? " big-endian" : " little-endian"));
            const std::string Bytes = WithExifOrientation(Stored, Case.Orientation, BigEndian);
            const bool Turned = Case.Orientation >= 5;
            // The album screen's box: the longer side shown fills it, the decoder works at the
            // stored picture's matching scale.
            const QImage Shown = Decode(Bytes, {300, 300}, TFit::Proportional);
            ASSERT_EQ(Shown.size(), Turned ? QSize(150, 300) : QSize(300, 150));
            EXPECT_EQ(LastPictureDecodeSize(), QSize(300, 150));
            const int R = Shown.width() - 1 - 8, Bottom = Shown.height() - 1 - 8;
            ExpectNear(Shown.pixel(8, 8), Case.TopLeft, "top left");
            ExpectNear(Shown.pixel(R, 8), Case.TopRight, "top right");
            ExpectNear(Shown.pixel(8, Bottom), Case.BottomLeft, "bottom left");
            ExpectNear(Shown.pixel(R, Bottom), Case.BottomRight, "bottom right");
            // A box that is not square: the decoder's scale covers the shown picture's sides.
            EXPECT_EQ(Decode(Bytes, {150, 100}, TFit::Stretch).size(), QSize(150, 100));
            EXPECT_EQ(LastPictureDecodeSize(), Turned ? QSize(300, 150) : QSize(200, 100));
            EXPECT_EQ(Decode(Bytes).size(), Turned ? QSize(400, 800) : QSize(800, 400));
        }
    }
}

TEST(Picture, ExifWithoutAValidOrientationLeavesThePictureAsStored) {
    const std::string Jpeg = JpegBytes(64, 32, Blue);
    // An APP1 segment of Body, put in after the start marker.
    const auto WithApp1 = [](const std::string& Picture, const std::string& Body) {
        const std::size_t Length = Body.size() + 2;
        return Picture.substr(0, 2) + "\xFF\xE1" + static_cast<char>(Length >> 8) +
               static_cast<char>(Length & 0xFF) + Body + Picture.substr(2);
    };
    const std::string Junk("Exif\0\0MM\x00\x2A\xFF\xFF\xFF\xFF", 14);
    const std::string Xmp("http://ns.adobe.com/xap/1.0/\0", 29);
    const struct {
        const char* Name;
        std::string Bytes;
        QSize Shown;
    } Cases[] = {
        {"orientation 0", WithExifOrientation(Jpeg, 0), {64, 32}},
        {"orientation 9", WithExifOrientation(Jpeg, 9), {64, 32}},
        {"unreadable EXIF", WithApp1(Jpeg, Junk), {64, 32}},
        {"EXIF after XMP", WithApp1(WithExifOrientation(Jpeg, 6), Xmp), {32, 64}},
        {"a second EXIF, after an unreadable one",
         WithApp1(WithExifOrientation(Jpeg, 6), Junk),
         {64, 32}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Decode(Case.Bytes).size(), Case.Shown) << Case.Name;
    // Cut inside the EXIF segment: nothing of the picture is left.
    const std::string Turned = WithExifOrientation(Jpeg, 6);
    EXPECT_THROW(Decode(Turned.substr(0, 20)), EPictureError);
}

TEST(Picture, StrayBytesBeforeAHeaderMarkerOnly) {
    const std::string Baseline = JpegBytes(64, 48, Blue);
    const std::string Restart = JpegBytes(64, 48, Blue, TJpegKind::Restart);
    const std::string Progressive = JpegBytes(64, 48, Blue, TJpegKind::Progressive);
    // Before the tables, the frame and the first scan's header: the picture is whole.
    const struct {
        const char* Name;
        std::string Bytes;
    } Whole[] = {
        {"before DQT", WithStrayBytes(Baseline, 0xDB, 1)},
        {"before SOF", WithStrayBytes(Baseline, 0xC0, 1)},
        {"before DHT", WithStrayBytes(Baseline, 0xC4, 1)},
        {"before SOS", WithStrayBytes(Baseline, 0xDA, 1)},
        {"before a progressive SOF", WithStrayBytes(Progressive, 0xC2, 1)},
        {"turned, before SOF", WithStrayBytes(WithExifOrientation(Baseline, 6), 0xC0, 1)},
    };
    for (const auto& Case : Whole) {
        SCOPED_TRACE(Case.Name);
        QImage Shown;
        ASSERT_NO_THROW(Shown = Decode(Case.Bytes, {32, 32}, TFit::Stretch));
        ExpectNear(Shown.pixel(16, 16), Blue, Case.Name);
    }
    // Once scan data has begun they follow damage: still a cover that cannot be shown.
    const struct {
        const char* Name;
        std::string Bytes;
    } Damaged[] = {
        {"before a restart marker", WithStrayBytes(Restart, 0xD0, 1)},
        {"before EOI", WithStrayBytes(Baseline, 0xD9, 1)},
        {"before a progressive picture's second scan", WithStrayBytes(Progressive, 0xDA, 2)},
    };
    for (const auto& Case : Damaged) {
        SCOPED_TRACE(Case.Name);
        try {
            Decode(Case.Bytes, {32, 32}, TFit::Stretch);
            ADD_FAILURE() << "decoded";
        } catch (const EPictureError& Error) {
            EXPECT_NE(std::string(Error.what()).find("extraneous"), std::string::npos)
                << Error.what();
        }
    }
    // Other damage fails as before, stray bytes or not.
    const std::string Stray = WithStrayBytes(Baseline, 0xC0, 1);
    EXPECT_THROW(Decode(Stray.substr(0, Stray.size() / 2)), EPictureError);
    ASSERT_NO_THROW(Decode(Restart));
}
