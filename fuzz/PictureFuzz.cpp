// Feeds arbitrary bytes to the picture decoder as a folder's cover, at the sizes the screens
// draw covers at. Any outcome but a picture of the drawn size or an EPictureError is a fault.

#include "platform/base/Exceptions.h"
#include "platform/pictures/Picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Stretch fills the target; Proportional fills one side of a square target and fits the other.
bool Fits(QSize Picture, QSize Target, TFit Fit) {
    if (Fit == TFit::Stretch)
        return Picture == Target;
    return Picture.width() >= 1 && Picture.height() >= 1 && Picture.width() <= Target.width() &&
           Picture.height() <= Target.height() &&
           (Picture.width() == Target.width() || Picture.height() == Target.height());
}

void Decode(const std::uint8_t* Data, std::size_t Size, QSize Target, TFit Fit) {
    try {
        const QImage Picture = DecodePicture("Folder.jpg", Data, Size, Target, Fit);
        if (Picture.isNull() || !Fits(Picture.size(), Target, Fit)) {
            std::fprintf(stderr, "PictureFuzz: %dx%d picture for a %dx%d target\n", Picture.width(),
                         Picture.height(), Target.width(), Target.height());
            std::abort();
        }
    } catch (const EPictureError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    Decode(Data, Size, QSize(150, 150), TFit::Stretch);
    Decode(Data, Size, QSize(300, 300), TFit::Proportional);
    return 0;
}
