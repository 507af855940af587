/*
 * Gives the tests their surroundings: temporary folders, changed environment variables, generated
 * pictures, songs and videos, local servers, the program's screens, and simulated input. Most
 * helpers that change something outside themselves are objects that undo it in their destructor,
 * so they have to be destroyed in the reverse order of their making. Media files are made by
 * ffmpeg, libjpeg, libexif and TagLib or written byte by byte, and helpers throw when such a file
 * cannot be made. The slow share and the supysonic server instead leave a skip reason when the
 * machine lacks what they need. Settings files and environment are put in place before the forms
 * are created.
 */
#include "TestSupport.h"

#include "platform/toolkit/Application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <stdexcept>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

TTempDir::TTempDir() : FPath(FDir.path().toStdString()) {}

namespace {

bool IsMountPoint(const std::string& Path) {
    QFile Mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!Mounts.open(QIODevice::ReadOnly))
        return false;
    // The spaces on both sides make it match a whole field, so a mount at /tmp/a/share2 is not
    // taken for /tmp/a/share.
    const QByteArray Needle = " " + QByteArray::fromStdString(Path) + " ";
    return Mounts.readAll().contains(Needle);
}

} // namespace

// Starts the helper program that mounts Source at FMount. Each early return leaves a skip reason
// and no process, which the destructor takes as nothing to clean up.
TSlowShare::TSlowShare(const std::string& Source) : FMount(FDir.MakeDir("share")) {
    const QString Program = QCoreApplication::applicationDirPath() + "/tunla-slowfs";
    if (!QFileInfo(Program).isExecutable()) {
        FSkipReason = "tunla-slowfs was not built (libfuse3-dev missing)";
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        FSkipReason = "no /dev/fuse here";
        return;
    }
    // Written before the start, so the control file exists by the time the share first reads it.
    Control("0");
    FProcess = new QProcess;
    // The program's error output joins its normal output, so that readAll below can put it into
    // the skip reason.
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->start(Program, {QString::fromStdString(Source), QString::fromStdString(FMount),
                              QString::fromStdString(FDir.At("control")),
                              QString::fromStdString(FDir.At("counts"))});
    const bool Started = FProcess->waitForStarted(5000);
    // The wait ends on the mount or on the end of the process, whichever comes first, so a failed
    // mount does not cost the full ten seconds. The mount is then checked once more to tell the
    // two apart.
    FMounted =
        Started &&
        WaitFor([&] { return IsMountPoint(FMount) || FProcess->state() == QProcess::NotRunning; },
                10000) &&
        IsMountPoint(FMount);
    if (!FMounted) {
        // Gives a failing program a moment to finish writing its message before it is read.
        FProcess->waitForFinished(1000);
        FSkipReason = "FUSE cannot be mounted here: " + FProcess->readAll().trimmed().toStdString();
    }
}

TSlowShare::~TSlowShare() {
    if (!FProcess)
        return;
    // Puts back the word the share started with before it is unmounted.
    Control("0");
    // The lazy unmount detaches the folder even if a file in it is still open. It comes before the
    // process is ended, while the file system still has its server.
    if (FMounted)
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-uz"), QString::fromStdString(FMount)});
    FProcess->terminate();
    // A process that ignores the request to end is killed after five seconds.
    if (!FProcess->waitForFinished(5000)) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
    delete FProcess;
}

void TSlowShare::Control(const std::string& Word) const {
    // Whole or not at all: the share reads the file at every request.
    FDir.WriteFile("control.new", Word + "\n");
    // Within one folder rename replaces the old file in a single step, so a reader finds either
    // the former word or the new one, never half of it.
    std::rename(FDir.At("control.new").c_str(), FDir.At("control").c_str());
}

// Returns -1 when the counts file cannot be opened; text that is no number counts as 0.
long TSlowShare::Requests() const {
    QFile Counts(QString::fromStdString(FDir.At("counts")));
    if (!Counts.open(QIODevice::ReadOnly))
        return -1;
    return Counts.readAll().trimmed().toLong();
}

std::string TTempDir::At(const std::string& Relative) const {
    return FPath + "/" + Relative;
}

// Creates missing parent folders too and accepts a folder that exists already.
std::string TTempDir::MakeDir(const std::string& Relative) const {
    const std::string Full = At(Relative);
    QDir().mkpath(QString::fromStdString(Full));
    return Full;
}

// Creates the folders above the file first, replaces a file that exists, and returns the full path
// so that a caller can pass it straight on.
std::string TTempDir::WriteFile(const std::string& Relative, const std::string& Bytes) const {
    const std::string Full = At(Relative);
    QDir().mkpath(QFileInfo(QString::fromStdString(Full)).path());
    // Raw bytes in the name stay as they are: open with the C library, not through QString.
    FILE* File = std::fopen(Full.c_str(), "wb");
    if (!File)
        throw std::runtime_error("cannot write " + Full);
    std::fwrite(Bytes.data(), 1, Bytes.size(), File);
    std::fclose(File);
    return Full;
}

// Reads the old state in the initialisers, before the body changes it. Whether the variable
// existed is kept separately, because qgetenv returns an empty value both for an unset variable
// and for an empty one. No Value means that the variable is removed.
TEnvVar::TEnvVar(const char* Name, const std::optional<std::string>& Value)
    : FName(Name), FHad(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name)) {
    if (Value)
        qputenv(Name, QByteArray::fromStdString(*Value));
    else
        qunsetenv(Name);
}

// Objects for the same variable must end in reverse order, or an older value is overwritten by a
// newer one.
TEnvVar::~TEnvVar() {
    if (FHad)
        qputenv(FName, FOld);
    else
        qunsetenv(FName);
}

TErrorRecorder::TErrorRecorder() {
    // Titles and Texts grow together, so the same index in both belongs to one message. The
    // handler keeps a pointer to this object, which is why the destructor has to take it away;
    // Application must exist at both times.
    Application->SetErrorBox([this](const QString& Title, const QString& Text) {
        Titles.push_back(Title);
        Texts.push_back(Text);
    });
}

TErrorRecorder::~TErrorRecorder() {
    // Installs an empty function, not the handler that was there before, so recorders are not
    // meant to be nested.
    Application->SetErrorBox({});
}

// A picture of one colour: the pixel function ignores its coordinates.
std::string JpegBytes(int Width, int Height, QRgb Color, TJpegKind Kind, int Quality) {
    return JpegBytes(
        Width, Height, [Color](int, int) { return Color; }, Kind, Quality);
}

// Compresses line by line into memory, asking Pixel for each point. Kind selects the colour model
// and the coding; the settings must be made in the order libjpeg wants, all of them between the
// defaults and the start.
std::string JpegBytes(int Width, int Height, const std::function<QRgb(int X, int Y)>& Pixel,
                      TJpegKind Kind, int Quality) {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    // With libjpeg's standard handler a fatal error, such as a width of 0, ends the whole process
    // and throws nothing.
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // Given a null buffer, the library allocates one with malloc and enlarges it as needed; it
    // belongs to the caller afterwards.
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    const bool Cmyk =
        Kind == TJpegKind::Cmyk || Kind == TJpegKind::AdobeCmyk || Kind == TJpegKind::Ycck;
    const bool Grey = Kind == TJpegKind::Grey || Kind == TJpegKind::GreyManyScans;
    // Must agree with the bytes written per pixel below: one for grey, four for the CMYK kinds,
    // three for the rest.
    Info.input_components = Grey ? 1 : Cmyk ? 4 : 3;
    Info.in_color_space = Grey ? JCS_GRAYSCALE : Cmyk ? JCS_CMYK : JCS_RGB;
    // Derives its values from the input colour space set above and overwrites earlier settings, so
    // the special cases follow it.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    if (Kind == TJpegKind::Progressive)
        jpeg_simple_progression(&Info);
    // Declared outside the condition because the library keeps only a pointer to the scans, which
    // must last until compression is finished.
    std::vector<jpeg_scan_info> Scans(64);
    if (Kind == TJpegKind::GreyManyScans) {
        // Each scan carries a single coefficient of the one component: scan 0 the DC value, scans
        // 1 to 63 one AC coefficient each. That makes the file progressive with the 64 scans the
        // kind is named for.
        for (int I = 0; I < 64; ++I)
            Scans[static_cast<size_t>(I)] = {1, {0}, I, I, 0, 0};
        Info.scan_info = Scans.data();
        Info.num_scans = 64;
    }
    if (Kind == TJpegKind::Arithmetic)
        Info.arith_code = TRUE;
    // The input stays CMYK; only the stored colour space changes, and the library converts between
    // them.
    if (Kind == TJpegKind::Ycck)
        jpeg_set_colorspace(&Info, JCS_YCCK);
    // The defaults switch the Adobe marker on for CMYK, so the plain kind has to switch it off
    // again.
    if (Kind == TJpegKind::Cmyk)
        Info.write_Adobe_marker = FALSE;
    if (Kind == TJpegKind::Restart)
        Info.restart_in_rows = 1;
    // The header is fixed from here on, so no setting may be changed after this call.
    jpeg_start_compress(&Info, TRUE);

    std::vector<unsigned char> Row(static_cast<size_t>(Width * Info.input_components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (Info.next_scanline < Info.image_height) {
        const int Y = static_cast<int>(Info.next_scanline);
        for (int X = 0; X < Width; ++X) {
            const QRgb Color = Pixel(X, Y);
            const int R = qRed(Color), G = qGreen(Color), B = qBlue(Color);
            unsigned char* P = &Row[static_cast<size_t>(X * Info.input_components)];
            if (Grey) {
                P[0] = static_cast<unsigned char>(qGray(Color));
            } else if (Cmyk) {
                // Black takes the part common to all three inks and the rest is scaled to what
                // remains. R 200, G 100, B 0 gives K 55, then C 0, M 100 * 255 / 200 = 127 and Y
                // 255. Pure black has K 255, where the division would be by zero, so its other
                // inks are 0.
                const int K = 255 - std::max({R, G, B});
                const auto Part = [K](int V) {
                    return K == 255 ? 0 : (255 - V - K) * 255 / (255 - K);
                };
                const int Values[4] = {Part(R), Part(G), Part(B), K};
                // Files with the Adobe marker conventionally hold inverted inks, 0 for full ink,
                // so both marked kinds store 255 minus the value and the unmarked one stores it as
                // it is.
                for (int I = 0; I < 4; ++I)
                    P[I] = static_cast<unsigned char>(Kind == TJpegKind::Cmyk ? Values[I]
                                                                              : 255 - Values[I]);
            } else {
                P[0] = static_cast<unsigned char>(R);
                P[1] = static_cast<unsigned char>(G);
                P[2] = static_cast<unsigned char>(B);
            }
        }
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    // Flushes the remaining data and sets the final Buffer and Size, so they can be read only
    // after this.
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // Destroying the compressor does not release the output buffer, so it is still valid here and
    // is freed by hand after the copy.
    std::string Bytes(reinterpret_cast<const char*>(Buffer), Size);
    std::free(Buffer);
    return Bytes;
}

// Lets libexif build the EXIF body with the one tag, then wraps it in an APP1 segment placed at
// the front of the JPEG. Orientation is not checked, so values outside 1 to 8 can be written as
// well.
std::string WithExifOrientation(const std::string& Jpeg, int Orientation, bool BigEndian) {
    ExifData* Data = exif_data_new();
    exif_data_set_byte_order(Data, BigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL);
    ExifEntry* Entry = exif_entry_new();
    // The entry has to belong to a directory before it is initialised, since libexif finds its
    // data block through the parent.
    exif_content_add_entry(Data->ifd[EXIF_IFD_0], Entry);
    exif_entry_initialize(Entry, EXIF_TAG_ORIENTATION);
    // Initialising allocated the two bytes written here. They must use the byte order set for the
    // whole block, or a reader would see 6 as 1536.
    exif_set_short(Entry->data, exif_data_get_byte_order(Data),
                   static_cast<ExifShort>(Orientation));
    // The directory holds its own reference, so this gives up only the local one.
    exif_entry_unref(Entry);
    unsigned char* Bytes = nullptr;
    unsigned int Size = 0;
    exif_data_save_data(Data, &Bytes, &Size);
    exif_data_unref(Data);
    const std::string Body =
        Bytes ? std::string(reinterpret_cast<const char*>(Bytes), Size) : std::string();
    std::free(Bytes);
    // An empty Body, left when libexif returned no bytes, fails this comparison too.
    if (Body.compare(0, 6, std::string("Exif\0\0", 6)) != 0)
        throw std::runtime_error("libexif made no EXIF segment");
    // The length field counts its own two bytes but not the marker, high byte first: a Body of 300
    // bytes gives 302, stored as 01 2E. The sum must fit in 16 bits.
    const std::size_t Length = Body.size() + 2;
    const std::string Segment = std::string{'\xFF', '\xE1', static_cast<char>(Length >> 8),
                                            static_cast<char>(Length & 0xFF)} +
                                Body;
    // The first two bytes are the start-of-image marker, which must stay in front; the new segment
    // precedes all others.
    return Jpeg.substr(0, 2) + Segment + Jpeg.substr(2);
}

// The folder must exist already. The C library opens the file, so a name that is not valid UTF-8
// is kept byte for byte.
void WriteJpeg(const std::string& Path, int Width, int Height, QRgb Color, TJpegKind Kind,
               int Quality) {
    const std::string Bytes = JpegBytes(Width, Height, Color, Kind, Quality);
    FILE* File = std::fopen(Path.c_str(), "wb");
    if (!File)
        throw std::runtime_error("cannot write " + Path);
    std::fwrite(Bytes.data(), 1, Bytes.size(), File);
    std::fclose(File);
}

// Makes a 440 Hz mono tone of the given length in the format the extension of Path asks for. An
// empty Title writes no title tag. Returns Path, so calls can be nested.
std::string MakeSong(const std::string& Path, double Seconds, const std::string& Title) {
    // The encoder each kind of song file is made with; an unknown extension gets MP3.
    const struct {
        const char* Extension;
        QStringList Codec;
    } Kinds[] = {
        {".wma", {"-c:a", "wmav2", "-b:a", "64k"}},
        {".flac", {"-c:a", "flac"}},
        {".ogg", {"-c:a", "libvorbis"}},
        {".oga", {"-c:a", "libvorbis", "-f", "ogg"}},
        {".opus", {"-c:a", "libopus", "-b:a", "48k"}},
        {".m4a", {"-c:a", "aac", "-b:a", "64k"}},
        {".mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}},
    };
    // Lowered for the comparison only, so .FLAC is recognised as well.
    const QString Lower = QString::fromStdString(Path).toLower();
    // The last row is the fallback, so the MP3 row has to stay at the end of the table.
    const auto* Kind = &Kinds[std::size(Kinds) - 1];
    for (const auto& Each : Kinds)
        if (Lower.endsWith(Each.Extension))
            Kind = &Each;
    // ffmpeg gets a plain name in a temporary folder, then the file is renamed to its real
    // name, which may hold any bytes.
    const QString Tmp = QDir::tempPath() + "/tunla-song-" +
                        QString::number(QCoreApplication::applicationPid()) + "-" +
                        QString::number(std::rand()) + Kind->Extension;
    // Opus is made at 48 kHz only.
    QStringList Args{
        "-nostdin", "-loglevel", "error", "-y",
        "-f",       "lavfi",     "-i",    QString("sine=frequency=440:duration=%1").arg(Seconds),
        "-ac",      "1",         "-ar",   Tmp.endsWith(".opus") ? "48000" : "44100"};
    Args << Kind->Codec;
    if (!Title.empty())
        Args << "-metadata" << QString::fromStdString("title=" + Title);
    Args << Tmp;
    // Also not 0 when ffmpeg cannot be started or crashes, since execute then returns a negative
    // number.
    if (QProcess::execute("ffmpeg", Args) != 0)
        throw std::runtime_error("ffmpeg failed for " + Path);
    if (std::rename(Tmp.toLocal8Bit().constData(), Path.c_str()) != 0) {
        // Across file systems: copy the bytes instead.
        QFile In(Tmp);
        In.open(QIODevice::ReadOnly);
        const QByteArray Data = In.readAll();
        In.remove();
        FILE* File = std::fopen(Path.c_str(), "wb");
        if (!File)
            throw std::runtime_error("cannot write " + Path);
        std::fwrite(Data.constData(), 1, static_cast<size_t>(Data.size()), File);
        std::fclose(File);
    }
    return Path;
}

// Makes a clip of one plain colour at 10 frames a second with a tone. Unlike MakeSong it gives
// Path to ffmpeg directly, so the name must be valid UTF-8. Width and Height must be even for
// H.264 with yuv420p.
std::string MakeVideo(const std::string& Path, double Seconds, QRgb Colour, int Width, int Height) {
    const bool Webm = QString::fromStdString(Path).toLower().endsWith(".webm");
    // The mask drops the alpha byte and the padding keeps six digits: qRgb(0, 0, 255) is
    // 0xff0000ff and becomes 0x0000ff.
    const QString Video = QStringLiteral("color=c=0x%1:s=%2x%3:r=10:d=%4")
                              .arg(Colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                              .arg(Width)
                              .arg(Height)
                              .arg(Seconds);
    QStringList Args{
        "-nostdin", "-loglevel", "error", "-y",
        "-f",       "lavfi",     "-i",    Video,
        "-f",       "lavfi",     "-i",    QString("sine=frequency=440:duration=%1").arg(Seconds),
        "-pix_fmt", "yuv420p"};
    // WebM takes VP8 and Opus here; every other extension gets H.264 and AAC.
    if (Webm)
        Args << "-c:v"
             << "libvpx"
             << "-c:a"
             << "libopus";
    else
        Args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-c:a"
             << "aac";
    Args << "-shortest" << QString::fromStdString(Path);
    if (QProcess::execute("ffmpeg", Args) != 0)
        throw std::runtime_error("ffmpeg failed for " + Path);
    return Path;
}

namespace {

std::string ReadFileBytes(const std::string& Path) {
    QFile In(QString::fromStdString(Path));
    if (!In.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + Path);
    return In.readAll().toStdString();
}

} // namespace

namespace {

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
    QFile Out(QString::fromStdString(Path));
    // A short write, as on a full disk, counts as a failure too.
    if (!Out.open(QIODevice::WriteOnly) ||
        Out.write(Bytes.data(), static_cast<qint64>(Bytes.size())) !=
            static_cast<qint64>(Bytes.size()))
        throw std::runtime_error("cannot write " + Path);
}

// The lowest byte comes first: 44100 is 0xAC44 and becomes 44 AC 00 00.
std::string LittleEndian32(std::uint32_t Value) {
    std::string Bytes;
    for (int I = 0; I < 4; ++I)
        Bytes += static_cast<char>((Value >> (8 * I)) & 0xff);
    return Bytes;
}

} // namespace

// Makes a file that is recognisable as a song but yields no sound, by a different method for each
// format. Any extension other than .flac and .m4a gets the content of an empty WAV file, whatever
// the name says.
std::string MakeSilentSong(const std::string& Path) {
    const QString Lower = QString::fromStdString(Path).toLower();
    if (Lower.endsWith(".flac")) {
        // The last metadata block, STREAMINFO, of 34 bytes, every bit of it set: no block size,
        // sample rate or sample size a decoder can use.
        WriteFileBytes(Path, std::string("fLaC\x80\x00\x00\x22", 8) + std::string(34, '\xff'));
        return Path;
    }
    if (Lower.endsWith(".m4a")) {
        // A real song with its index first, cut off after the header of its media data box:
        // every sample the index names lies past the end of the file.
        const std::string Made = MakeSong(Path + ".made.m4a", 0.5);
        const QString Moved = QString::fromStdString(Path + ".moved.m4a");
        const int Status = QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y",
                                                        "-i", QString::fromStdString(Made), "-c",
                                                        "copy", "-movflags", "+faststart", Moved});
        // Removed before the status is looked at, so the intermediate song is gone even when the
        // call throws.
        QFile::remove(QString::fromStdString(Made));
        if (Status != 0)
            throw std::runtime_error("ffmpeg failed for " + Path);
        std::string Bytes = ReadFileBytes(Moved.toStdString());
        QFile::remove(Moved);
        // A box begins with four bytes of size followed by its four-letter type, so the size sits
        // just before the match; a match nearer than 4 to the start cannot be a box.
        const std::size_t Box = Bytes.find("mdat");
        if (Box == std::string::npos || Box < 4)
            throw std::runtime_error("no media data box in " + Path);
        // Keeps the file up to and including the type, and the size then becomes 8, the header
        // alone.
        Bytes.resize(Box + 4);
        Bytes.replace(Box - 4, 4, std::string("\x00\x00\x00\x08", 4));
        WriteFileBytes(Path, Bytes);
        return Path;
    }
    // As ffmpeg writes a WAV file of no samples: the format, a note of the tool, no data.
    const std::string Format = std::string("\x01\x00\x01\x00", 4) + LittleEndian32(44100) +
                               LittleEndian32(88200) + std::string("\x02\x00\x10\x00", 4);
    // The note is 13 characters and a closing zero, which makes the 14 bytes announced. Explicit
    // lengths are needed because a plain C string would stop at the zero.
    const std::string Info =
        std::string("INFOISFT") + LittleEndian32(14) + std::string("Lavf59.27.100\0", 14);
    // Format is 16 bytes: PCM, one channel, 44100 samples and 88200 bytes a second, 2 bytes a
    // sample, 16 bits. The sizes must match what follows them; Info has 26 bytes, so Body has 70,
    // and that is the size written after RIFF.
    const std::string Body = "WAVEfmt " + LittleEndian32(16) + Format + "LIST" +
                             LittleEndian32(static_cast<std::uint32_t>(Info.size())) + Info +
                             "data" + LittleEndian32(0);
    WriteFileBytes(Path, "RIFF" + LittleEndian32(static_cast<std::uint32_t>(Body.size())) + Body);
    return Path;
}

// ffmpeg writes the pictures where its muxer can; for Ogg and ASF (whose muxer makes a video
// stream of them) TagLib does.
std::string MakeSongWithPictures(const std::string& Path,
                                 const std::vector<TSongPicture>& Pictures) {
    // Chooses the codec in MakeSong through the temporary name and, further down, which tool
    // embeds the pictures.
    const QString Ext = QFileInfo(QString::fromStdString(Path)).suffix().toLower();
    const QString Bare = QDir::tempPath() + "/tunla-bare-" +
                         QString::number(QCoreApplication::applicationPid()) + "-" +
                         QString::number(std::rand()) + "." + Ext;
    MakeSong(Bare.toStdString(), 0.3);
    // QFile::rename refuses to replace an existing file, so an old one has to go first.
    QFile::remove(QString::fromStdString(Path));
    if (Ext == "ogg" || Ext == "opus" || Ext == "wma") {
        {
            // The extra block closes the file before it is renamed below.
            TagLib::FileRef Ref(QFile::encodeName(Bare).constData());
            // At most one of the casts succeeds: the Xiph comment for Ogg and Opus, the ASF tag
            // for WMA.
            auto* Xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(Ref.tag());
            auto* Asf = dynamic_cast<TagLib::ASF::Tag*>(Ref.tag());
            if (!Xiph && !Asf)
                throw std::runtime_error("no tag in " + Bare.toStdString());
            for (const TSongPicture& Picture : Pictures) {
                // Both branches label the data as image/jpeg, so the picture files have to be
                // JPEGs.
                const std::string Bytes = ReadFileBytes(Picture.File);
                const TagLib::ByteVector Data(Bytes.data(), static_cast<unsigned>(Bytes.size()));
                if (Asf) {
                    TagLib::ASF::Picture Block;
                    Block.setPicture(Data);
                    Block.setMimeType("image/jpeg");
                    Block.setType(Picture.Front ? TagLib::ASF::Picture::FrontCover
                                                : TagLib::ASF::Picture::Other);
                    Asf->addAttribute("WM/Picture", TagLib::ASF::Attribute(Block));
                    continue;
                }
                auto* Block = new TagLib::FLAC::Picture;
                Block->setData(Data);
                Block->setMimeType("image/jpeg");
                Block->setType(Picture.Front ? TagLib::FLAC::Picture::FrontCover
                                             : TagLib::FLAC::Picture::Other);
                // The comment takes ownership of Block, so it is not deleted here.
                Xiph->addPicture(Block);
            }
            Ref.save();
        }
        if (!QFile::rename(Bare, QString::fromStdString(Path)))
            throw std::runtime_error("cannot write " + Path);
        return Path;
    }
    // The song is input 0, so the pictures become inputs 1, 2 and so on in the order of the list.
    QStringList Args{"-nostdin", "-loglevel", "error", "-y", "-i", Bare};
    for (const TSongPicture& Picture : Pictures)
        Args << "-i" << QString::fromStdString(Picture.File);
    Args << "-map"
         << "0";
    // Once one -map is given ffmpeg takes only mapped streams, so each picture needs its own:
    // picture 0 is input 1.
    for (size_t I = 0; I < Pictures.size(); ++I)
        Args << "-map" << QString::number(I + 1);
    Args << "-c"
         << "copy"
         << "-disposition:v"
         << "attached_pic";
    // Here the count starts at 0 again, because the bare song has no video stream and the pictures
    // are the first ones. The muxer takes the picture type from this comment.
    for (size_t I = 0; I < Pictures.size(); ++I)
        Args << QString("-metadata:s:v:%1").arg(I)
             << (Pictures[I].Front ? "comment=Cover (front)" : "comment=Other");
    // Named by its format for ffmpeg; the real name may hold any bytes.
    const QString Out = Bare + "." + Ext;
    Args << Out;
    const int Status = QProcess::execute("ffmpeg", Args);
    QFile::remove(Bare);
    if (Status != 0)
        throw std::runtime_error("ffmpeg failed for " + Path);
    if (!QFile::rename(Out, QString::fromStdString(Path)))
        throw std::runtime_error("cannot write " + Path);
    return Path;
}

#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QAbstractItemView>
#include <QTest>

// GoogleTest allows only letters, digits and underscores in a parameter's name, and names must
// differ within a suite. Each other character becomes its own underscore, so "off-axis 50" and
// "off-axis -50" remain distinct as off_axis_50 and off_axis__50.
std::string CaseName(const std::string& Description) {
    std::string Name;
    // isalnum is undefined for negative values, which bytes above 127 can be in a signed char,
    // hence the cast.
    for (const char C : Description)
        Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Name;
}

namespace {

// Backslashes and quotes get a backslash in front, so C:\Music is written C:\\Music and a quote
// does not end the value early.
std::string RegText(const std::string& Text) {
    std::string Escaped;
    for (char C : Text) {
        if (C == '\\' || C == '"')
            Escaped += '\\';
        Escaped += C;
    }
    return Escaped;
}

} // namespace

std::string SettingsFor(const std::string& MusicRoot) {
    return "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"MusicRoot\"=\"" + RegText(MusicRoot) + "\"\n";
}

// More is added unescaped after the three values, so it must consist of complete lines; values in
// it fall under the same key unless it opens another.
std::string ServerSettingsFor(const std::string& Url, const std::string& User,
                              const std::string& Password, const std::string& More) {
    return "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n\"ServerUrl\"=\"" + RegText(Url) +
           "\"\n\"ServerUser\"=\"" + RegText(User) + "\"\n\"ServerPassword\"=\"" +
           RegText(Password) + "\"\n" + More;
}

bool WaitActive(QWidget* Screen, int TimeoutMs) {
    return WaitFor([Screen] { return QApplication::activeWindow() == Screen; }, TimeoutMs);
}

// Without a focused widget the key goes to the active window, as the window system would deliver
// it. With neither there is nobody to receive it, and the helper throws.
void Press(int Key, Qt::KeyboardModifiers Modifiers) {
    QWidget* Target = QApplication::focusWidget();
    if (!Target)
        Target = QApplication::activeWindow();
    if (!Target)
        throw std::runtime_error("no widget has the focus and no screen is active");
    QTest::keyClick(Target, static_cast<Qt::Key>(Key), Modifiers);
}

// Builds the two events itself, with no text and no modifiers, and sends them straight to the
// widget.
void PressKey(int Key) {
    QWidget* Target = QApplication::focusWidget();
    if (!Target)
        Target = QApplication::activeWindow();
    if (!Target)
        throw std::runtime_error("no widget has the focus and no screen is active");
    QKeyEvent Down(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &Down);
    QKeyEvent Up(QEvent::KeyRelease, Key, Qt::NoModifier);
    // The press may have moved the focus to another widget, and a real release would arrive there,
    // so the focus is asked for again.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : Target,
                            &Up);
}

// Sends the click to the window, not to Widget, so Qt decides which widget lies under the point.
// The window must have been shown, since it has no handle before that.
void Click(QWidget* Widget, QPoint Point, Qt::KeyboardModifiers Modifiers, bool Double) {
    QWidget* Screen = Widget->window();
    const QPoint At = Widget->mapTo(Screen, Point);
    if (Double)
        QTest::mouseDClick(Screen->windowHandle(), Qt::LeftButton, Modifiers, At);
    else
        QTest::mouseClick(Screen->windowHandle(), Qt::LeftButton, Modifiers, At);
}

// Returns a point in the coordinates of the list's viewport. Any Row from the row count upwards
// asks for the empty space below the lines: with a last line ending at 99 that is (10, 109), with
// an empty list (10, 10).
QPoint LinePoint(const QAbstractItemView* List, int Row) {
    const QAbstractItemModel* Model = List->model();
    const int Rows = Model->rowCount();
    if (Row < Rows)
        return List->visualRect(Model->index(Row, 0)).center();
    const int Bottom = Rows > 0 ? List->visualRect(Model->index(Rows - 1, 0)).bottom() : 0;
    const QPoint Below(10, Bottom + 10);
    if (!List->viewport()->rect().contains(Below))
        throw std::runtime_error("the list has no empty space below its last line");
    return Below;
}

// Each Return goes to whatever has the focus, so the next is pressed only once the expected screen
// is active. The first screen that fails to appear ends the walk with false.
bool WalkToTheFirstAlbum() {
    frmTunlaMainForm->GetButton(0)->setFocus();
    for (QWidget* Next : {static_cast<QWidget*>(frmArtistList), static_cast<QWidget*>(frmAlbumList),
                          static_cast<QWidget*>(frmPlayAlbum)}) {
        Press(Qt::Key_Return);
        if (!WaitActive(Next))
            return false;
    }
    return true;
}

// The explicit optional selects the other constructor; a bare string would match this one and
// delegate to itself.
TScreens::TScreens(const std::string& MusicRoot)
    : TScreens(std::optional<std::string>(SettingsFor(MusicRoot))) {}

TScreens::TScreens(const std::optional<std::string>& Settings, const std::string& MpvConf,
                   const std::string& StateHome)
    : FOldDirs(qgetenv("XDG_CONFIG_DIRS")), FOldHome(qgetenv("XDG_CONFIG_HOME")),
      FOldState(qgetenv("XDG_STATE_HOME")) {
    // An empty StateHome gives a state folder that vanishes with this object. Passing one lets
    // several TScreens in turn share what was saved.
    qputenv("XDG_STATE_HOME",
            QByteArray::fromStdString(StateHome.empty() ? FConfig.At("state") : StateHome));
    // Without Settings no tunla.reg is written, which is how a start without settings is tested.
    if (Settings)
        FConfig.WriteFile("tunla/tunla.reg", *Settings);
    FConfig.WriteFile("tunla/mpv.conf", MpvConf);
    // Both variables point to the temporary folder, so no configuration of the user or the system
    // is found through them.
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(FConfig.Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FConfig.Path()));
    Application->CreateForm(frmTunlaMainForm);
    Application->CreateForm(frmAlbumList);
    Application->CreateForm(frmPlayAlbum);
    Application->CreateForm(frmArtistList);
    frmTunlaMainForm->Show();
    (void)WaitActive(frmTunlaMainForm);
}

TScreens::~TScreens() {
    // The forms go while the temporary environment is still in force. The global pointers are
    // cleared next, so that nothing left over from this set can be used by the following test.
    Application->DestroyForms();
    frmTunlaMainForm = nullptr;
    frmAlbumList = nullptr;
    frmPlayAlbum = nullptr;
    frmArtistList = nullptr;
    // A variable that was unset comes back as an empty one, which the XDG rules treat alike.
    qputenv("XDG_CONFIG_DIRS", FOldDirs);
    qputenv("XDG_CONFIG_HOME", FOldHome);
    qputenv("XDG_STATE_HOME", FOldState);
}

// Points the user's configuration to a folder whose mpv.conf selects mpv's null audio output, so
// playing needs no sound device. A TScreens made later turns the variable to its own folder and
// its own mpv.conf.
TNullAudio::TNullAudio() : FOldHome(qgetenv("XDG_CONFIG_HOME")) {
    FConfig.WriteFile("tunla/mpv.conf", "ao=null\n");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FConfig.Path()));
}

TNullAudio::~TNullAudio() {
    qputenv("XDG_CONFIG_HOME", FOldHome);
}

namespace {

// A port nobody listens on now, for a server that chooses none itself.
int FreePort() {
    QTcpServer Probe;
    // Port 0 lets the system pick a free one. The listener closes on return, which frees the port
    // for the server; 0 is returned when listening fails.
    if (!Probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return Probe.serverPort();
}

bool Answers(int Port) {
    QTcpSocket Socket;
    Socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(Port));
    return Socket.waitForConnected(200);
}

// Takes the pointer by reference and sets it to null, so a second call does nothing and a caller
// can start a new process in its place.
void Stop(QProcess*& Process) {
    if (!Process)
        return;
    Process->terminate();
    if (!Process->waitForFinished(5000)) {
        Process->kill();
        Process->waitForFinished(5000);
    }
    delete std::exchange(Process, nullptr);
}

} // namespace

// Runs the Python server and learns its port from the first line it prints. Song and Cover are
// passed on only when given.
THostileServer::THostileServer(const std::string& Song, const std::string& Cover, bool Tls)
    : FTls(Tls) {
    QStringList Arguments{QCoreApplication::applicationDirPath() + "/tunla-hostile-server.py",
                          QString::fromStdString(FDir.At("requests"))};
    if (!Song.empty())
        Arguments << "--song" << QString::fromStdString(Song);
    if (!Cover.empty())
        Arguments << "--cover" << QString::fromStdString(Cover);
    if (Tls) {
        // A certificate of its own for 127.0.0.1, which no store on this machine vouches for.
        QProcess OpenSsl;
        OpenSsl.setStandardOutputFile(QProcess::nullDevice());
        OpenSsl.setStandardErrorFile(QProcess::nullDevice());
        OpenSsl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1", "-keyout",
                       QString::fromStdString(FDir.At("key.pem")), "-out",
                       QString::fromStdString(FDir.At("cert.pem"))});
        // The server gets these files as arguments, so they have to be finished before it starts.
        OpenSsl.waitForFinished(30000);
        Arguments << "--tls" << QString::fromStdString(FDir.At("cert.pem"))
                  << QString::fromStdString(FDir.At("key.pem"));
    }
    FProcess = new QProcess;
    // Errors of the script appear in the test output, and its standard output stays free for the
    // port line.
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess->start(QStringLiteral("/usr/bin/python3"), Arguments);
    // The wait also ends when the process stops, so a failing script is noticed early. The port is
    // read only if a full line has arrived.
    if (FProcess->waitForStarted(5000) &&
        WaitFor(
            [&] { return FProcess->canReadLine() || FProcess->state() == QProcess::NotRunning; },
            10000) &&
        FProcess->canReadLine())
        FPort = FProcess->readLine().trimmed().toInt();
}

THostileServer::~THostileServer() {
    Stop(FProcess);
}

// Mode becomes the path of the address.
std::string THostileServer::Url(const std::string& Mode) const {
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + "/" +
           Mode;
}

// Returns one entry for each non-empty line, in the order written; a log that does not exist yet
// gives an empty list.
std::vector<std::string> THostileServer::Requests() const {
    std::vector<std::string> Lines;
    QFile Log(QString::fromStdString(FDir.At("requests")));
    if (!Log.open(QIODevice::ReadOnly))
        return Lines;
    for (const QByteArray& Line : Log.readAll().split('\n'))
        if (!Line.isEmpty())
            Lines.push_back(Line.toStdString());
    return Lines;
}

// Sets up a private supysonic with its own database, user and scanned music folder, then starts
// the server. A failure at any step sets the skip reason and leaves FStarted false.
TSupysonic::TSupysonic(const std::string& Music) : FMusic(Music) {
    if (QStandardPaths::findExecutable(QStringLiteral("supysonic-server")).isEmpty()) {
        FSkipReason = "supysonic is not installed (scripts/deps installs it)";
        return;
    }
    // The command line tool and the server both run with this folder as their working directory,
    // so they share this one configuration and database.
    FDir.WriteFile("supysonic.conf",
                   "[base]\ndatabase_uri = sqlite:///" + FDir.At("supysonic.db") +
                       "\n[webapp]\ncache_dir = " + FDir.At("cache") +
                       "\nlog_level = ERROR\nmount_webui = off\n[daemon]\nsocket = " +
                       FDir.At("daemon.sock") + "\nrun_watcher = no\n");
    // The steps build on each other, and the first failure stops the rest: the folder must be
    // registered before it can be scanned.
    if (!Cli({"user", "add", SupysonicUser, "-p", QString::fromUtf8(SupysonicPassword)}) ||
        !Cli({"folder", "add", "Music", QString::fromStdString(Music)}) ||
        !Cli({"folder", "scan", "Music"})) {
        FSkipReason = "supysonic-cli failed";
        return;
    }
    // Another program may take the port first: try again on another.
    for (int Try = 0; Try < 3 && !FStarted; ++Try) {
        // Clears away the process of a failed try; on the first round there is none.
        Stop(FProcess);
        FPort = FreePort();
        FProcess = new QProcess;
        FProcess->setWorkingDirectory(QString::fromStdString(FDir.Path()));
        FProcess->setProcessChannelMode(QProcess::MergedChannels);
        FProcess->start(
            QStringLiteral("supysonic-server"),
            {"-S", "waitress", "-h", "127.0.0.1", "-p", QString::number(FPort), "--threads", "4"});
        // Something answering on the port is not enough, since it may be another program that took
        // it. The server must also still be running, because one that lost the port would have
        // exited.
        FStarted =
            FProcess->waitForStarted(5000) &&
            WaitFor([&] { return Answers(FPort) || FProcess->state() == QProcess::NotRunning; },
                    15000) &&
            FProcess->state() == QProcess::Running;
    }
    // Holds the output of the last try only, as the earlier processes are gone.
    if (!FStarted)
        FSkipReason = "supysonic-server did not start: " + FProcess->readAll().toStdString();
}

TSupysonic::~TSupysonic() {
    Stop(FProcess);
}

bool TSupysonic::Cli(const QStringList& Arguments) const {
    QProcess Cli;
    Cli.setWorkingDirectory(QString::fromStdString(FDir.Path()));
    Cli.setProcessChannelMode(QProcess::MergedChannels);
    Cli.start(QStringLiteral("supysonic-cli"), Arguments);
    // An exit code means something only after a normal exit, so a crash is ruled out first. A tool
    // that cannot start or takes over a minute counts as failed too.
    return Cli.waitForFinished(60000) && Cli.exitStatus() == QProcess::NormalExit &&
           Cli.exitCode() == 0;
}

std::string TSupysonic::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

// Uses the folder name registered in the constructor and returns when the scan has ended, so
// changed files can be asked for right after it.
void TSupysonic::Rescan() const {
    Cli({"folder", "scan", "Music"});
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black and white: (1 + 0.05) / (0 +
// 0.05). The order of the two colours does not matter.
double ContrastRatio(QRgb A, QRgb B) {
    const auto Luminance = [](QRgb Color) {
        const auto Linear = [](int Byte) {
            const double C = Byte / 255.0;
            // Undoes the sRGB curve, since luminance has to be summed from linear light.
            return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * Linear(qRed(Color)) + 0.7152 * Linear(qGreen(Color)) +
               0.0722 * Linear(qBlue(Color));
    };
    const double LA = Luminance(A), LB = Luminance(B);
    return (std::max(LA, LB) + 0.05) / (std::min(LA, LB) + 0.05);
}

// Meant for light text on a darker ground: the brightest pixel of Text stands for the letters,
// without their softened edges, and the brightest of Background is the one they stand out from
// least. Both rectangles must lie within Picture.
double WorstContrast(const QImage& Picture, const QRect& Text, const QRect& Background) {
    const auto Brightest = [&](const QRect& Part) {
        QRgb Best = qRgb(0, 0, 0);
        // The bottom and right of a QRect are its last pixels, so they are included. An empty
        // rectangle leaves the starting black.
        for (int Y = Part.top(); Y <= Part.bottom(); ++Y)
            for (int X = Part.left(); X <= Part.right(); ++X)
                if (qGray(Picture.pixel(X, Y)) > qGray(Best))
                    Best = Picture.pixel(X, Y);
        return Best;
    };
    return ContrastRatio(Brightest(Text), Brightest(Background));
}
