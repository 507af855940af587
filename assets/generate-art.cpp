// Draws Tunla's screen backgrounds: a backdrop of soft blue-to-violet light bands, and the same
// backdrop with a painted heading for the browsing screens; the album screen's corner without its
// heading; and the backdrop continued on either side of the screens, for displays wider than 4:3.
// Every random choice comes from a
// fixed seed, so a second run writes the same pictures.
//
// Usage: tunla-artgen <assets-dir>   (writes <assets-dir>/backgrounds/*.jpg)

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Design size; the @2x pictures are the same design at twice the pixels, @1.8x and @3.6x the
// pixels a 1080p and a 2160p television need filled.
constexpr int KWidth = 800;
constexpr int KHeight = 600;
constexpr int KJpegQuality = 90;
// The art beside the screens on a display wider than 4:3, on each side, in design pixels: as far
// as 21:9 reaches (2560 x 1080 and 3440 x 1440 need 311 and 317).
constexpr int KSide = 320;
// The corner of a screen's picture that holds its heading (shadow included), as a picture of
// its own: whole blocks of the JPEG's 16 x 16 pixels at every scale, so that it matches the
// picture it lies on.
constexpr int KCornerWidth = 320;
constexpr int KCornerHeight = 160;

struct TColor {
    double R = 0, G = 0, B = 0;
};

TColor Mix(const TColor& A, const TColor& B, double T) {
    return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}

double SmoothStep(double Edge0, double Edge1, double X) {
    const double T = std::clamp((X - Edge0) / (Edge1 - Edge0), 0.0, 1.0);
    return T * T * (3 - 2 * T);
}

// A small integer hash instead of <random> distributions, whose output may differ between
// standard libraries; the grain must be the same everywhere.
std::uint32_t Hash(std::uint32_t X) {
    X ^= X >> 16;
    X *= 0x7feb352dU;
    X ^= X >> 15;
    X *= 0x846ca68bU;
    X ^= X >> 16;
    return X;
}

// Deterministic uniform numbers in [Lo, Hi) from a fixed-seed engine (mt19937's sequence is fixed
// by the standard, unlike the distributions).
class TRandom {
public:
    explicit TRandom(std::uint32_t Seed) : FEngine(Seed) {}
    double Uniform(double Lo, double Hi) {
        return Lo + (Hi - Lo) * (static_cast<double>(FEngine()) / 4294967296.0);
    }

private:
    std::mt19937 FEngine;
};

struct TBand {
    double FCentre;   // design x
    double FSigma;    // half-width of the core, design px
    double FHalo;     // halo width as a multiple of the core
    double FHaloGain; // halo brightness relative to the core
    double FGain;     // peak brightness
    double FTop;      // where the band fades in, design y
    double FLength;   // how far down it reaches, design px
    TColor FColor;
};

const TColor Blue{0.05, 0.26, 1.00};
const TColor Azure{0.16, 0.55, 1.00};
const TColor Violet{0.42, 0.12, 1.00};
const TColor Magenta{0.68, 0.12, 0.92};

// A band's width, brightness and reach, drawn at random: a wide soft glow, or a narrow line with
// a halo.
void DrawShape(TRandom& Random, TBand& Band) {
    const bool Wide = Random.Uniform(0, 1) < 0.38;
    if (Wide) {
        Band.FSigma = Random.Uniform(28, 85);
        Band.FGain = Random.Uniform(0.025, 0.08);
        Band.FHalo = 1.0;
        Band.FHaloGain = 0.0;
    } else {
        Band.FSigma = Random.Uniform(1.2, 9.0);
        Band.FGain = Random.Uniform(0.05, 0.30);
        Band.FHalo = Random.Uniform(3.5, 7.0);
        Band.FHaloGain = Random.Uniform(0.18, 0.35);
    }
    Band.FTop = Random.Uniform(-160, 90);
    Band.FLength = Random.Uniform(180, 600);
}

// A thin, bright shaft with a pale core, near X, fading in near Top.
TBand Shaft(TRandom& Random, double X, double Top, const TColor& Base) {
    return {X + Random.Uniform(-6, 6),  Random.Uniform(1.4, 2.6),
            Random.Uniform(7, 10),      Random.Uniform(0.20, 0.30),
            Random.Uniform(0.34, 0.48), Top + Random.Uniform(-50, 50),
            Random.Uniform(380, 520),   Mix(Base, TColor{1, 1, 1}, 0.3)};
}

std::vector<TBand> MakeBands() {
    TRandom Random(0x7A11Au);
    std::vector<TBand> Bands;
    // Bands gather loosely around a few centres, leaving darker gaps between the clusters.
    const double Clusters[] = {70, 250, 400, 560, 730};
    constexpr int KBandCount = 44;
    for (int I = 0; I < KBandCount; ++I) {
        TBand Band{};
        const double Cluster = Clusters[I % std::size(Clusters)];
        Band.FCentre = Random.Uniform(0, 1) < 0.7 ? Cluster + Random.Uniform(-70, 70)
                                                  : Random.Uniform(-30, KWidth + 30);
        DrawShape(Random, Band);
        // Blue on the left shading to violet on the right, with a little mixing.
        const double T = std::clamp(Band.FCentre / KWidth + Random.Uniform(-0.18, 0.18), 0.0, 1.0);
        TColor Color = T < 0.5 ? Mix(Blue, Violet, T * 2) : Mix(Violet, Magenta, (T - 0.5) * 1.2);
        if (Random.Uniform(0, 1) < 0.22)
            Color = Mix(Color, Azure, 0.6);
        Band.FColor = Color;
        Bands.push_back(Band);
    }
    // A few thin, bright shafts catch the eye.
    // The one on the left lights up below the headings, not behind them.
    const std::array<double, 2> Shafts[] = {{128, 150}, {392, -70}, {517, -70}, {668, -70}};
    for (const auto& [X, Top] : Shafts) {
        const double T = X / KWidth;
        Bands.push_back(
            Shaft(Random, X, Top,
                  T < 0.5 ? Mix(Azure, Violet, T * 2) : Mix(Violet, Magenta, (T - 0.5) * 1.2)));
    }
    return Bands;
}

// The light past the screens' left and right edges, for a display wider than 4:3: bands of their
// own, kept out of the screens' part (their pictures stay as they are) and fading in beyond it.
std::vector<TBand> MakeSideBands() {
    TRandom Random(0x51DE5u);
    std::vector<TBand> Bands;
    const double Clusters[] = {-250, -120, 920, 1050};
    constexpr int KBandCount = 26;
    for (int I = 0; I < KBandCount; ++I) {
        TBand Band{};
        Band.FCentre = Clusters[I % std::size(Clusters)] + Random.Uniform(-60, 60);
        DrawShape(Random, Band);
        // The left side stays blue, the right violet into magenta, as the screens shade.
        Band.FColor = Band.FCentre < 0 ? Mix(Blue, Azure, Random.Uniform(0, 0.5))
                                       : Mix(Violet, Magenta, Random.Uniform(0.3, 1.0));
        Bands.push_back(Band);
    }
    for (const auto& [X, Top] : {std::array<double, 2>{-160, -60}, {960, -40}})
        Bands.push_back(
            Shaft(Random, X, Top, X < 0 ? Mix(Azure, Violet, 0.2) : Mix(Violet, Magenta, 0.5)));
    return Bands;
}

// How far a design x lies outside the screens' 0 .. 800.
double Outside(double X) {
    return X < 0 ? -X : X > KWidth ? X - KWidth : 0;
}

// Linear light to an sRGB byte, with a gentle shoulder so overlapping bands glow instead of
// clipping.
double ToDisplay(double Linear) {
    const double Shouldered = 1.0 - std::exp(-Linear * 1.15);
    return std::pow(std::max(Shouldered, 0.0), 1.0 / 1.9);
}

// The backdrop from design x From over Width design pixels: the screens' own is 0 .. 800; the
// sides of a wider display lie beyond it, where the side bands add their light.
QImage DrawBackdrop(double Scale, double From = 0, double Width = KWidth) {
    std::vector<TBand> Bands = MakeBands();
    const size_t OwnBands = Bands.size();
    const bool Sides = From < 0 || From + Width > KWidth;
    if (Sides)
        for (const TBand& Band : MakeSideBands())
            Bands.push_back(Band);
    const int W = static_cast<int>(std::lround(Width * Scale));
    const int H = static_cast<int>(std::lround(KHeight * Scale));
    QImage Image(W, H, QImage::Format_RGB32);

    // The bands' horizontal profiles depend on x only: precompute them per column.
    std::vector<std::array<double, 2>> Profile(static_cast<size_t>(W) * Bands.size());
    for (int PX = 0; PX < W; ++PX) {
        const double X = (PX + 0.5) / Scale + From;
        // The side bands light nothing of the screens' part, and come in smoothly past it.
        const double SideWeight = SmoothStep(0, 90, Outside(X));
        for (size_t B = 0; B < Bands.size(); ++B) {
            const TBand& Band = Bands[B];
            const double D = (X - Band.FCentre) / Band.FSigma;
            const double DH = D / Band.FHalo;
            const double Weight = B < OwnBands ? 1.0 : SideWeight;
            Profile[PX * Bands.size() + B] = {Weight * std::exp(-0.5 * D * D),
                                              Weight * Band.FHaloGain * std::exp(-0.5 * DH * DH)};
        }
    }

    const TColor SkyTop{0.006, 0.008, 0.030};
    const TColor SkyBottom{0.002, 0.002, 0.008};
    std::vector<double> Vertical(Bands.size());
    for (int PY = 0; PY < H; ++PY) {
        const double Y = (PY + 0.5) / Scale;
        const double V = Y / KHeight;
        for (size_t B = 0; B < Bands.size(); ++B) {
            const TBand& Band = Bands[B];
            const double In = SmoothStep(Band.FTop - 80, Band.FTop + 80, Y);
            const double Depth = std::max(0.0, Y - Band.FTop) / Band.FLength;
            Vertical[B] = Band.FGain * In * std::exp(-Depth * Depth * 1.6);
        }
        // Everything sinks into darkness towards the bottom edge.
        const double Darken = 1.0 - 0.9 * SmoothStep(0.30, 1.0, V);
        const TColor Sky = Mix(SkyTop, SkyBottom, SmoothStep(0.0, 1.0, V));
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(PY));
        for (int PX = 0; PX < W; ++PX) {
            const double X = (PX + 0.5) / Scale + From;
            TColor C = Sky;
            const auto* P = &Profile[PX * Bands.size()];
            for (size_t B = 0; B < Bands.size(); ++B) {
                const double Light = Vertical[B] * (P[B][0] + P[B][1]);
                C.R += Bands[B].FColor.R * Light;
                C.G += Bands[B].FColor.G * Light;
                C.B += Bands[B].FColor.B * Light;
            }
            // A soft vignette keeps the corners quiet.
            const double DX = (X - KWidth * 0.5) / (KWidth * 0.5);
            const double Vignette = 1.0 - 0.35 * SmoothStep(0.55, 1.25, std::abs(DX));
            // The art's outer ends fade to black, so that a display wider still shows no edge.
            const double End = Sides ? 1.0 - SmoothStep(KSide - 40, KSide, Outside(X)) : 1.0;
            const double K = Darken * Vignette * End;
            // Fine monochrome grain, also dithering the dark gradients against banding.
            const std::uint32_t Seed =
                Hash(static_cast<std::uint32_t>(PY) * 0x9e3779b1U + static_cast<std::uint32_t>(PX));
            const double Grain = ((Seed & 0xffff) / 65535.0 - 0.5) * 2.4;
            auto Byte = [&](double Linear) {
                return std::clamp(
                    static_cast<int>(std::lround(ToDisplay(Linear * K) * 255 + Grain)), 0, 255);
            };
            Line[PX] = qRgb(Byte(C.R), Byte(C.G), Byte(C.B));
        }
    }
    return Image;
}

// Separable box blur, applied three times (close to a gaussian), on the alpha of a premultiplied
// image; used for the heading's shadow.
QImage BlurAlpha(const QImage& Source, int Radius) {
    const int W = Source.width();
    const int H = Source.height();
    std::vector<double> A(static_cast<size_t>(W) * H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            A[Y * W + X] = qAlpha(Source.pixel(X, Y));
    std::vector<double> T(A.size());
    for (int Pass = 0; Pass < 3; ++Pass) {
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                double Sum = 0;
                for (int K = -Radius; K <= Radius; ++K)
                    Sum += A[Y * W + std::clamp(X + K, 0, W - 1)];
                T[Y * W + X] = Sum / (2 * Radius + 1);
            }
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                double Sum = 0;
                for (int K = -Radius; K <= Radius; ++K)
                    Sum += T[std::clamp(Y + K, 0, H - 1) * W + X];
                A[Y * W + X] = Sum / (2 * Radius + 1);
            }
    }
    QImage Result(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Result.setPixel(X, Y, qPremultiply(qRgba(0, 0, 0, static_cast<int>(A[Y * W + X]))));
    return Result;
}

QFont HeadingFont() {
    QFont Font;
    const int Id =
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/paratype/PTS75F.ttf");
    const QStringList Families =
        Id >= 0 ? QFontDatabase::applicationFontFamilies(Id) : QStringList{};
    Font.setFamilies(Families.isEmpty() ? QStringList{"PT Sans", "DejaVu Sans"} : Families);
    if (Families.isEmpty())
        std::fprintf(stderr, "tunla-artgen: PT Sans not found, falling back\n");
    Font.setWeight(QFont::Bold);
    Font.setPixelSize(38);
    Font.setHintingPreference(QFont::PreferNoHinting);
    Font.setStyleStrategy(QFont::PreferAntialias);
    return Font;
}

// The accent line under a heading: blue into violet, fading out to the right; or, given a colour,
// the same fade in that colour for its shadow.
QLinearGradient AccentFill(const QRectF& Accent, const QColor& Only = QColor()) {
    auto Pick = [&](int R, int G, int B, int A) {
        return Only.isValid() ? QColor(Only.red(), Only.green(), Only.blue(), A)
                              : QColor(R, G, B, A);
    };
    QLinearGradient Line(Accent.left(), 0, Accent.right(), 0);
    Line.setColorAt(0.0, Pick(0x6C, 0xA8, 0xFF, 255));
    Line.setColorAt(0.55, Pick(0xA0, 0x78, 0xFF, 230));
    Line.setColorAt(1.0, Pick(0xB0, 0x70, 0xFF, 0));
    return Line;
}

// The heading sits top-left, clear of every screen's controls (none starts above y 100 left of
// x 248), with a thin accent line under it.
void PaintHeading(QImage& Image, double Scale, const QString& Text) {
    constexpr double KLeft = 24;
    constexpr double KBaseline = 62;
    constexpr double KMaxRight = 236;
    QFont Font = HeadingFont();
    double TextWidth = QFontMetricsF(Font).horizontalAdvance(Text);
    while (KLeft + TextWidth > KMaxRight && Font.pixelSize() > 28) {
        Font.setPixelSize(Font.pixelSize() - 1);
        TextWidth = QFontMetricsF(Font).horizontalAdvance(Text);
    }

    const QRectF Accent(KLeft, KBaseline + 12, KMaxRight - KLeft, 3);
    QPainterPath Glyphs;
    Glyphs.addText(QPointF(KLeft, KBaseline), Font, Text);

    // Shadow: the glyphs blurred, drawn on a layer covering the heading's corner only.
    const QRect Corner(0, 0, static_cast<int>(std::lround(260 * Scale)),
                       static_cast<int>(std::lround(110 * Scale)));
    QImage Mask(Corner.size(), QImage::Format_ARGB32_Premultiplied);
    Mask.fill(Qt::transparent);
    {
        QPainter P(&Mask);
        P.setRenderHint(QPainter::Antialiasing);
        P.scale(Scale, Scale);
        P.translate(0, 2);
        P.fillPath(Glyphs, Qt::black);
        P.fillRect(Accent, AccentFill(Accent, Qt::black));
    }
    const QImage Shadow = BlurAlpha(Mask, static_cast<int>(std::lround(3 * Scale)));

    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setOpacity(0.85);
    P.drawImage(Corner.topLeft(), Shadow);
    P.setOpacity(1.0);
    P.scale(Scale, Scale);

    QLinearGradient Fill(0, KBaseline - 30, 0, KBaseline + 4);
    Fill.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    Fill.setColorAt(1.0, QColor(0xDD, 0xE2, 0xFF));
    P.fillPath(Glyphs, Fill);

    P.fillRect(Accent, AccentFill(Accent));
}

bool Save(const QImage& Image, const QString& Path) {
    if (!Image.save(Path, "JPG", KJpegQuality)) {
        std::fprintf(stderr, "tunla-artgen: cannot write %s\n", qPrintable(Path));
        return false;
    }
    std::printf("%s\n", qPrintable(Path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tunla-artgen <assets-dir>\n");
        return 2;
    }
    const QDir Out(QString::fromLocal8Bit(argv[1]) + "/backgrounds");
    if (!QDir().mkpath(Out.path())) {
        std::fprintf(stderr, "tunla-artgen: cannot create %s\n", qPrintable(Out.path()));
        return 1;
    }

    struct TScreen {
        const char* FName;
        const char* FHeading; // nullptr: the main menu, no text
    };
    const TScreen Screens[] = {{"main", nullptr},        {"artists", "Artists"},
                               {"albums", "Albums"},     {"album", "Now Playing"},
                               {"pictures", "Pictures"}, {"videos", "Videos"}};

    bool Ok = true;
    struct TScale {
        double FFactor;
        const char* FSuffix;
    };
    for (const TScale& Scale : {TScale{1, ".jpg"}, TScale{1.8, "@1.8x.jpg"}, TScale{2, "@2x.jpg"},
                                TScale{3.6, "@3.6x.jpg"}}) {
        const auto Name = [&](const char* Base) {
            return Out.filePath(QString::fromUtf8(Base) + QString::fromLatin1(Scale.FSuffix));
        };
        const QImage Backdrop = DrawBackdrop(Scale.FFactor);
        for (const TScreen& Screen : Screens) {
            QImage Image = Backdrop;
            if (Screen.FHeading)
                PaintHeading(Image, Scale.FFactor, QString::fromUtf8(Screen.FHeading));
            Ok = Save(Image, Name(Screen.FName)) && Ok;
        }
        // The album screen's corner without its heading, for while nothing of its album plays.
        const QRect Corner(0, 0, static_cast<int>(std::lround(KCornerWidth * Scale.FFactor)),
                           static_cast<int>(std::lround(KCornerHeight * Scale.FFactor)));
        Ok = Save(Backdrop.copy(Corner), Name("album-corner")) && Ok;
        // The backdrop continued past the screens' edges, on the left and on the right.
        Ok = Save(DrawBackdrop(Scale.FFactor, -KSide, KSide), Name("side-left")) && Ok;
        Ok = Save(DrawBackdrop(Scale.FFactor, KWidth, KSide), Name("side-right")) && Ok;
    }
    return Ok ? 0 : 1;
}
