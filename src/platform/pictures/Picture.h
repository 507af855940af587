#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <string>
#include <vector>

// Pictures load by their first bytes, whatever the file is named: a JPEG's start of image marker
// decodes as JPEG (libjpeg-turbo), a PNG's signature as PNG (libpng); anything else is "not a
// picture of a known kind". Every failure is an EPictureError for that one load, and says nothing
// on standard error.

/// Largest picture file read, and largest picture (in pixels) decoded.
constexpr std::size_t MaxPictureFileSize = 64u * 1024 * 1024;
constexpr long long MaxPicturePixels = 100LL * 1000 * 1000;

/// How a picture meets the size it is drawn at.
enum class TFit {
    Stretch,      // fills the whole area, proportions not kept
    Proportional, // the largest size that fits, proportions kept
    None,         // its own size
};

/// The file's name as the file system has it: where FileName does not exist as spelled, a
/// name in the same folder that differs only in letter case. FileName itself when none does.
std::string ResolveFileName(const std::string& FileName);

/// The bytes of a picture file, name resolved by ResolveFileName. Only regular files are
/// opened (never blocking on a FIFO or a device), at most MaxPictureFileSize bytes.
/// Throws EPictureError.
std::vector<unsigned char> ReadPictureFile(const std::string& FileName);

/// Decodes a picture of a kind its first bytes give (FileName names it in errors), at the
/// smallest decoder scale that still covers Target, then scaled smoothly to Target as Fit says.
/// Target is in device pixels. A JPEG comes out upright as its EXIF orientation says (turned,
/// mirrored), and Target and Fit apply to it upright. Throws EPictureError for an unknown kind and
/// for any corrupt, truncated or oversized data.
QImage DecodePicture(const std::string& FileName, const unsigned char* Data, std::size_t Size,
                     QSize Target, TFit Fit);

/// The size a Picture is drawn at within Target (see TFit). Proportional: a picture wider than
/// high takes Target's width and the height that keeps its proportions, any other takes
/// Target's height; the scaled side is truncated, and shrunk further should it not fit. An
/// empty Target draws the picture at its own size.
QSize DrawnSize(QSize Picture, QSize Target, TFit Fit);

/// The size of a picture as stored, from its header alone (no EXIF turn); empty when the
/// header cannot be read. FileName is not read.
QSize StoredPictureSize(const std::string& FileName, const unsigned char* Data, std::size_t Size);

/// ReadPictureFile then DecodePicture.
QImage LoadPicture(const std::string& FileName, QSize Target, TFit Fit);

/// The number of pictures decoded so far in this process (for tests and benchmarks).
long long PictureDecodeCount();
/// The size the last JPEG came out of the decoder at, before smooth scaling and turning upright
/// (for tests and benchmarks).
QSize LastPictureDecodeSize();
