#include "platform/pictures/Picture.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QtGlobal>
#include <string>

#include <jpeglib.h>
#include <png.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <libexif/exif-data.h>

namespace {

std::atomic<long long> DecodeCount{0};
// Pictures are decoded on several threads; the size is a hook for tests and benchmarks.
std::atomic<std::uint64_t> LastDecodeSize{0};

// A progressive or arithmetic file can hold thousands of tiny scans, each a pass over the
// whole picture; real encoders write about a dozen. The work is bounded too: a few hundred scans
// of a huge picture would keep the screen waiting for many seconds.
constexpr int MaxJpegScans = 500;
constexpr long long MaxJpegScanPixels = 2000LL * 1000 * 1000;

bool IsRegularFile(const char* Name) {
    struct stat Info {};
    return ::stat(Name, &Info) == 0 && S_ISREG(Info.st_mode);
}

unsigned char FoldCase(unsigned char C) {
    return C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C;
}

bool SameIgnoringCase(const char* A, const std::string& B) {
    const std::size_t Length = std::strlen(A);
    if (Length != B.size())
        return false;
    for (std::size_t I = 0; I < Length; ++I)
        if (FoldCase(static_cast<unsigned char>(A[I])) !=
            FoldCase(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}

struct TCloseFile {
    int Handle;
    ~TCloseFile() { ::close(Handle); }
};

// --- libjpeg, kept apart: longjmp must not skip a C++ destructor, so everything between
// setjmp and the last libjpeg call is plain C data.

struct TJpegError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool InHeaders;
    // The first EXIF segment's body, within the data decoded.
    const unsigned char* Exif;
    std::size_t ExifSize;
};

struct TRawPicture {
    unsigned char* Pixels; // malloc'ed, Format_RGB32 rows of Width * 4 bytes
    int Width, Height;     // as decoded
    int ImageWidth, ImageHeight;
    int Orientation; // EXIF's, 1 to 8; 1 is as stored
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr Info) {
    TJpegError* Err = reinterpret_cast<TJpegError*>(Info->err);
    (*Info->err->format_message)(Info, Err->Message);
    std::longjmp(Err->Jump, 1);
}

// Warnings mean corrupt or missing data that libjpeg would paint grey: a failed load here.
// Stray bytes before a header marker are the one exception: some encoders pad there, and the
// picture itself is whole. Past the first scan's header they follow damaged scan data.
void JpegMessage(j_common_ptr Info, int Level) {
    if (Level >= 0)
        return;
    const TJpegError* Err = reinterpret_cast<TJpegError*>(Info->err);
    if (Err->InHeaders && Info->err->msg_code == JWRN_EXTRANEOUS_DATA)
        return;
    JpegFail(Info);
}

[[noreturn]] void JpegTruncated(j_decompress_ptr Info) {
    TJpegError* Err = reinterpret_cast<TJpegError*>(Info->err);
    std::snprintf(Err->Message, sizeof Err->Message, "truncated marker");
    std::longjmp(Err->Jump, 1);
}

unsigned JpegByte(j_decompress_ptr Info) {
    jpeg_source_mgr* Src = Info->src;
    if (Src->bytes_in_buffer == 0 && !(*Src->fill_input_buffer)(Info))
        JpegTruncated(Info);
    --Src->bytes_in_buffer;
    return *Src->next_input_byte++;
}

// Skips APP1 segments as libjpeg does, noting where the first EXIF one lies: the data is all in
// memory, so nothing is copied or kept beyond one pointer.
boolean JpegApp1(j_decompress_ptr Info) {
    TJpegError* Err = reinterpret_cast<TJpegError*>(Info->err);
    const unsigned High = JpegByte(Info);
    const long Length = static_cast<long>(High << 8 | JpegByte(Info)) - 2;
    if (Length <= 0)
        return TRUE;
    const jpeg_source_mgr* Src = Info->src;
    static const unsigned char ExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (!Err->Exif && Length >= 6 && Src->bytes_in_buffer >= static_cast<std::size_t>(Length) &&
        std::memcmp(Src->next_input_byte, ExifHeader, sizeof ExifHeader) == 0) {
        Err->Exif = Src->next_input_byte;
        Err->ExifSize = static_cast<std::size_t>(Length);
    }
    (*Info->src->skip_input_data)(Info, Length);
    return TRUE;
}

// 1 (as stored) when there is no EXIF data, or it cannot be read, or gives no valid value.
int ExifOrientation(const unsigned char* Exif, std::size_t Size) {
    if (!Exif)
        return 1;
    ExifData* Data = exif_data_new();
    if (!Data)
        return 1;
    // Read as it is, without entries the standard asks for added.
    exif_data_unset_option(Data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(Data, Exif, static_cast<unsigned>(Size));
    int Result = 1;
    if (const ExifEntry* Entry =
            exif_content_get_entry(Data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        Entry && Entry->format == EXIF_FORMAT_SHORT && Entry->components >= 1 && Entry->data &&
        Entry->size >= 2) {
        const int Value = exif_get_short(Entry->data, exif_data_get_byte_order(Data));
        if (Value >= 1 && Value <= 8)
            Result = Value;
    }
    exif_data_unref(Data);
    return Result;
}

// Orientations 5 to 8 turn the picture a quarter: its width is then its stored height.
bool Transposes(int Orientation) {
    return Orientation >= 5;
}

void JpegProgress(j_common_ptr Info) {
    j_decompress_ptr Decompress = reinterpret_cast<j_decompress_ptr>(Info);
    const long long Pixels =
        static_cast<long long>(Decompress->image_width) * Decompress->image_height;
    if (Decompress->input_scan_number > MaxJpegScans ||
        Decompress->input_scan_number * Pixels > MaxJpegScanPixels) {
        TJpegError* Err = reinterpret_cast<TJpegError*>(Info->err);
        std::snprintf(Err->Message, sizeof Err->Message, "too many scans");
        std::longjmp(Err->Jump, 1);
    }
}

// Adobe's programs store CMYK inverted (0 is full ink).
void CmykToRgb32(unsigned char* Pixels, std::size_t Count, bool Inverted) {
    std::uint32_t* Out = reinterpret_cast<std::uint32_t*>(Pixels);
    for (std::size_t I = 0; I < Count; ++I) {
        const unsigned char* P = Pixels + I * 4;
        unsigned C = P[0], M = P[1], Y = P[2], K = P[3];
        if (!Inverted) {
            C = 255 - C;
            M = 255 - M;
            Y = 255 - Y;
            K = 255 - K;
        }
        const std::uint32_t R = C * K / 255, G = M * K / 255, B = Y * K / 255;
        Out[I] = 0xff000000u | (R << 16) | (G << 8) | B;
    }
}

void FitInto(int W, int H, int TargetW, int TargetH, TFit Fit, int* OutW, int* OutH) {
    if (Fit == TFit::None || TargetW <= 0 || TargetH <= 0 || W <= 0 || H <= 0) {
        *OutW = W;
        *OutH = H;
        return;
    }
    if (Fit == TFit::Stretch) {
        *OutW = TargetW;
        *OutH = TargetH;
        return;
    }
    long long FitW, FitH;
    if (W > H) {
        FitW = TargetW;
        FitH = static_cast<long long>(TargetW) * H / W;
        if (FitH > TargetH) {
            FitH = TargetH;
            FitW = static_cast<long long>(TargetH) * W / H;
        }
    } else {
        FitH = TargetH;
        FitW = static_cast<long long>(TargetH) * W / H;
        if (FitW > TargetW) {
            FitW = TargetW;
            FitH = static_cast<long long>(TargetW) * H / W;
        }
    }
    // A sliver of a picture still shows as one pixel rather than as nothing.
    *OutW = static_cast<int>(std::max(FitW, 1LL));
    *OutH = static_cast<int>(std::max(FitH, 1LL));
}

bool DecodeJpeg(const unsigned char* Data, std::size_t Size, int TargetW, int TargetH, TFit Fit,
                TRawPicture* Out) {
    jpeg_decompress_struct Info;
    TJpegError Err;
    jpeg_progress_mgr Progress;
    std::memset(&Info, 0, sizeof Info);
    std::memset(&Progress, 0, sizeof Progress);
    Info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegFail;
    Err.Pub.emit_message = JpegMessage;
    Err.Message[0] = 0;
    Err.InHeaders = true;
    Err.Exif = nullptr;
    Err.ExifSize = 0;
    Out->Pixels = nullptr;
    Out->Orientation = 1;
    if (setjmp(Err.Jump)) {
        std::snprintf(Out->Message, sizeof Out->Message, "%s", Err.Message);
        jpeg_destroy_decompress(&Info);
        std::free(Out->Pixels);
        Out->Pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&Info);
    Progress.progress_monitor = JpegProgress;
    Info.progress = &Progress;
    jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
    jpeg_set_marker_processor(&Info, JPEG_APP0 + 1, JpegApp1);
    jpeg_read_header(&Info, TRUE);
    Err.InHeaders = false;

    Out->ImageWidth = static_cast<int>(Info.image_width);
    Out->ImageHeight = static_cast<int>(Info.image_height);
    if (static_cast<long long>(Info.image_width) * Info.image_height > MaxPicturePixels) {
        std::snprintf(Err.Message, sizeof Err.Message, "picture too large (%u x %u)",
                      Info.image_width, Info.image_height);
        std::longjmp(Err.Jump, 1);
    }
    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    // Format_RGB32 is 0xffRRGGBB in native byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif

    // The target is for the picture shown upright; the decoder scales it as stored.
    Out->Orientation = ExifOrientation(Err.Exif, Err.ExifSize);
    const bool Turned = Transposes(Out->Orientation);
    int NeedW, NeedH;
    if (Turned) {
        FitInto(Out->ImageHeight, Out->ImageWidth, TargetW, TargetH, Fit, &NeedH, &NeedW);
    } else {
        FitInto(Out->ImageWidth, Out->ImageHeight, TargetW, TargetH, Fit, &NeedW, &NeedH);
    }
    // Never an 8ths scale that only rounds up to the full size of a tiny picture.
    const bool Full = NeedW >= Out->ImageWidth && NeedH >= Out->ImageHeight;
    for (unsigned Scale = Full ? 8 : 1; Scale <= 8; ++Scale) {
        Info.scale_num = Scale;
        Info.scale_denom = 8;
        jpeg_calc_output_dimensions(&Info);
        if (static_cast<int>(Info.output_width) >= NeedW &&
            static_cast<int>(Info.output_height) >= NeedH)
            break;
    }

    jpeg_start_decompress(&Info);
    const std::size_t Stride = static_cast<std::size_t>(Info.output_width) * 4;
    Out->Pixels = static_cast<unsigned char*>(std::malloc(Stride * Info.output_height));
    if (!Out->Pixels) {
        std::snprintf(Err.Message, sizeof Err.Message, "out of memory");
        std::longjmp(Err.Jump, 1);
    }
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Rows[16];
        const JDIMENSION Count =
            std::min<JDIMENSION>(16, Info.output_height - Info.output_scanline);
        for (JDIMENSION I = 0; I < Count; ++I)
            Rows[I] = Out->Pixels + (Info.output_scanline + I) * Stride;
        jpeg_read_scanlines(&Info, Rows, Count);
    }
    jpeg_finish_decompress(&Info);
    if (Cmyk)
        CmykToRgb32(Out->Pixels, static_cast<std::size_t>(Info.output_width) * Info.output_height,
                    Info.saw_Adobe_marker);
    Out->Width = static_cast<int>(Info.output_width);
    Out->Height = static_cast<int>(Info.output_height);
    jpeg_destroy_decompress(&Info);
    return true;
}

// Where a W x H picture stored in an EXIF orientation holds the pixel shown upright at X, Y:
// 2 and 4 are mirrored, 3 half a turn, 6 and 8 a quarter turn either way, 5 and 7 mirrored on a
// diagonal.
std::pair<int, int> StoredAt(int Orientation, int X, int Y, int W, int H) {
    switch (Orientation) {
    case 2:
        return {W - 1 - X, Y};
    case 3:
        return {W - 1 - X, H - 1 - Y};
    case 4:
        return {X, H - 1 - Y};
    case 5:
        return {Y, X};
    case 6:
        return {Y, H - 1 - X};
    case 7:
        return {W - 1 - Y, H - 1 - X};
    case 8:
        return {W - 1 - Y, X};
    default:
        return {X, Y};
    }
}

// A picture stored in an EXIF orientation, turned and mirrored to show upright.
QImage Upright(const QImage& Stored, int Orientation) {
    if (Orientation == 1)
        return Stored;
    const QImage Source = Stored.format() == QImage::Format_RGB32
                              ? Stored
                              : Stored.convertToFormat(QImage::Format_RGB32);
    const int W = Source.width(), H = Source.height();
    const bool Turned = Transposes(Orientation);
    QImage Shown(Turned ? H : W, Turned ? W : H, QImage::Format_RGB32);
    if (Shown.isNull())
        throw EPictureError("out of memory for picture");
    const auto* In = reinterpret_cast<const std::uint32_t*>(Source.constBits());
    const qsizetype InStride = Source.bytesPerLine() / 4;
    for (int Y = 0; Y < Shown.height(); ++Y) {
        auto* Row = reinterpret_cast<std::uint32_t*>(Shown.scanLine(Y));
        for (int X = 0; X < Shown.width(); ++X) {
            const auto [SX, SY] = StoredAt(Orientation, X, Y, W, H);
            Row[X] = In[SY * InStride + SX];
        }
    }
    return Shown;
}

QImage DecodeJpegPicture(const unsigned char* Data, std::size_t Size, QSize Target, TFit Fit) {
    ++DecodeCount;
    if (Size == 0)
        throw EPictureError("empty picture file");
    TRawPicture Raw;
    if (!DecodeJpeg(Data, Size, Target.width(), Target.height(), Fit, &Raw))
        throw EPictureError(std::string("cannot decode picture: ") + Raw.Message);
    LastDecodeSize = static_cast<std::uint64_t>(static_cast<std::uint32_t>(Raw.Width)) << 32 |
                     static_cast<std::uint32_t>(Raw.Height);

    QImage Decoded(
        Raw.Pixels, Raw.Width, Raw.Height, static_cast<qsizetype>(Raw.Width) * 4,
        QImage::Format_RGB32, [](void* Pixels) { std::free(Pixels); }, Raw.Pixels);
    if (Decoded.isNull()) {
        std::free(Raw.Pixels);
        throw EPictureError("out of memory for picture");
    }
    // Scaled as stored, then turned: the turn then moves only the pixels shown.
    const bool Turned = Transposes(Raw.Orientation);
    const QSize Image =
        Turned ? QSize(Raw.ImageHeight, Raw.ImageWidth) : QSize(Raw.ImageWidth, Raw.ImageHeight);
    const QSize Drawn = DrawnSize(Image, Target, Fit);
    const QSize Stored = Turned ? Drawn.transposed() : Drawn;
    QImage Scaled = Decoded.size() == Stored
                        ? std::move(Decoded)
                        : Decoded.scaled(Stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (Scaled.isNull())
        throw EPictureError("out of memory for picture");
    return Upright(Scaled, Raw.Orientation);
}

enum class TKind { Jpeg, Png, Unknown };

// By the first bytes: a JPEG's start of image marker (a stray byte may follow it), or a PNG's
// signature.
TKind KindOf(const unsigned char* Data, std::size_t Size) {
    static const unsigned char Png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (Size >= 2 && Data[0] == 0xff && Data[1] == 0xd8)
        return TKind::Jpeg;
    if (Size >= sizeof Png && std::memcmp(Data, Png, sizeof Png) == 0)
        return TKind::Png;
    return TKind::Unknown;
}

// libpng's simplified interface, which keeps its messages in the image instead of printing
// them: a damaged picture fails as quietly as a damaged JPEG.
class TPngImage {
public:
    TPngImage() {
        std::memset(&FImage, 0, sizeof FImage);
        FImage.version = PNG_IMAGE_VERSION;
    }
    ~TPngImage() { png_image_free(&FImage); }
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;
    png_image* operator->() { return &FImage; }
    png_image* Get() { return &FImage; }

private:
    png_image FImage;
};

// PNG with the limits a JPEG has: the file's size (when read), its pixels from the header
// before anything is decoded, and the memory the picture may take.
QImage DecodePngPicture(const unsigned char* Data, std::size_t Size, QSize Target, TFit Fit) {
    ++DecodeCount;
    TPngImage Image;
    if (!png_image_begin_read_from_memory(Image.Get(), Data, Size))
        throw EPictureError(std::string("cannot decode picture: ") + Image->message);
    const QSize Full(static_cast<int>(std::min<png_uint_32>(Image->width, 1u << 30)),
                     static_cast<int>(std::min<png_uint_32>(Image->height, 1u << 30)));
    if (static_cast<long long>(Image->width) * Image->height > MaxPicturePixels)
        throw EPictureError("picture too large (" + std::to_string(Image->width) + " x " +
                            std::to_string(Image->height) + ")");
    // Sixteen bits a channel without a word on gamma are sRGB, as picture programs take them,
    // rather than linear light.
    Image->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Transparent parts show the fill colour under the picture, as a tile without one does.
    const bool Alpha = (Image->format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The byte order of QImage's 32-bit pixels, an opaque picture's alpha at its full value.
    Image->format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage Decoded(Full, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (Decoded.isNull())
        throw EPictureError("out of memory for picture");
    // Eight-bit components: the row stride in components is the row's bytes.
    if (!png_image_finish_read(Image.Get(), nullptr, Decoded.bits(),
                               static_cast<png_int_32>(Decoded.bytesPerLine()), nullptr))
        throw EPictureError(std::string("cannot decode picture: ") + Image->message);
    if (Alpha)
        Decoded = Decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (Decoded.isNull())
        throw EPictureError("out of memory for picture");
    const QSize Drawn = DrawnSize(Full, Target, Fit);
    if (Decoded.size() == Drawn)
        return Decoded;
    QImage Scaled = Decoded.scaled(Drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (Scaled.isNull())
        throw EPictureError("out of memory for picture");
    return Scaled;
}

} // namespace

std::string ResolveFileName(const std::string& FileName) {
    struct stat Info {};
    if (FileName.empty() || ::lstat(FileName.c_str(), &Info) == 0)
        return FileName;
    const std::size_t Slash = FileName.rfind('/');
    const std::string Prefix =
        Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
    const std::string Base = FileName.substr(Prefix.size());
    if (Base.empty())
        return FileName;
    const std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(Prefix.empty() ? "." : Prefix.c_str()),
                                                  ::closedir);
    if (!Dir)
        return FileName;
    std::string Found;
    while (const dirent* Entry = ::readdir(Dir.get()))
        if (SameIgnoringCase(Entry->d_name, Base) && (Found.empty() || Found > Entry->d_name))
            Found = Entry->d_name;
    return Found.empty() ? FileName : Prefix + Found;
}

std::vector<unsigned char> ReadPictureFile(const std::string& FileName) {
    const std::string Name = ResolveFileName(FileName);
    // Checked before opening too, so that no device is ever opened.
    if (!IsRegularFile(Name.c_str())) {
        struct stat Info {};
        if (::stat(Name.c_str(), &Info) != 0)
            throw EPictureError("cannot open picture " + Name + ": " + std::strerror(errno));
        throw EPictureError("not a picture file: " + Name);
    }
    const int Handle = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Handle < 0)
        throw EPictureError("cannot open picture " + Name + ": " + std::strerror(errno));
    const TCloseFile Closer{Handle};
    struct stat Info {};
    if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode))
        throw EPictureError("not a picture file: " + Name);
    if (static_cast<unsigned long long>(Info.st_size) > MaxPictureFileSize)
        throw EPictureError("picture file too large: " + Name);

    std::vector<unsigned char> Bytes(static_cast<std::size_t>(Info.st_size));
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Got = ::read(Handle, Bytes.data() + Done, Bytes.size() - Done);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw EPictureError("cannot read picture " + Name + ": " + std::strerror(errno));
        if (Got == 0)
            break;
        Done += static_cast<std::size_t>(Got);
    }
    Bytes.resize(Done);
    return Bytes;
}

QSize DrawnSize(QSize Picture, QSize Target, TFit Fit) {
    int W, H;
    FitInto(Picture.width(), Picture.height(), Target.width(), Target.height(), Fit, &W, &H);
    return {W, H};
}

QImage DecodePicture(const std::string& FileName, const unsigned char* Data, std::size_t Size,
                     QSize Target, TFit Fit) {
    switch (KindOf(Data, Size)) {
    case TKind::Jpeg:
        return DecodeJpegPicture(Data, Size, Target, Fit);
    case TKind::Png:
        return DecodePngPicture(Data, Size, Target, Fit);
    case TKind::Unknown:
        break;
    }
    throw EPictureError((Size == 0 ? "empty picture file: " : "not a picture of a known kind: ") +
                        FileName);
}

QImage LoadPicture(const std::string& FileName, QSize Target, TFit Fit) {
    const std::vector<unsigned char> Bytes = ReadPictureFile(FileName);
    return DecodePicture(FileName, Bytes.data(), Bytes.size(), Target, Fit);
}

namespace {

bool ReadJpegHeader(const unsigned char* Data, std::size_t Size, int* Width, int* Height) {
    jpeg_decompress_struct Info;
    TJpegError Err;
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegFail;
    Err.Pub.emit_message = JpegMessage;
    Err.InHeaders = true;
    Err.Exif = nullptr;
    Err.ExifSize = 0;
    if (setjmp(Err.Jump)) {
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(&Info, TRUE);
    *Width = static_cast<int>(Info.image_width);
    *Height = static_cast<int>(Info.image_height);
    jpeg_destroy_decompress(&Info);
    return true;
}

} // namespace

QSize StoredPictureSize(const std::string&, const unsigned char* Data, std::size_t Size) {
    switch (KindOf(Data, Size)) {
    case TKind::Jpeg: {
        int Width = 0, Height = 0;
        if (ReadJpegHeader(Data, Size, &Width, &Height))
            return {Width, Height};
        return {};
    }
    case TKind::Png: {
        TPngImage Image;
        if (!png_image_begin_read_from_memory(Image.Get(), Data, Size) ||
            Image->width > (1u << 30) || Image->height > (1u << 30))
            return {};
        return {static_cast<int>(Image->width), static_cast<int>(Image->height)};
    }
    case TKind::Unknown:
        break;
    }
    return {};
}

long long PictureDecodeCount() {
    return DecodeCount;
}

QSize LastPictureDecodeSize() {
    const std::uint64_t Size = LastDecodeSize;
    return {static_cast<int>(Size >> 32), static_cast<int>(Size & 0xffffffffu)};
}
