// The reference for start-up: what the program's main screen shows, done as plainly as Qt and
// libjpeg allow. One frameless 800 x 600 window, centred, that decodes the main background
// (compiled in, as the program has it) with libjpeg when first drawn, as the program does, and
// draws it, the three buttons' fills and their captions in the program's font. It runs until
// it is stopped, or for a minute.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <jpeglib.h>

namespace {

QImage DecodeJpeg(const QByteArray& Bytes) {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err); // the picture is the program's own: it does not fail
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Bytes.constData()),
                 static_cast<unsigned long>(Bytes.size()));
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = JCS_EXT_BGRA; // Format_RGB32 on a little-endian machine
    jpeg_start_decompress(&Info);
    QImage Picture(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height),
                   QImage::Format_RGB32);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Picture.scanLine(static_cast<int>(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return Picture;
}

class TMainScreen : public QWidget {
public:
    TMainScreen()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setWindowTitle(QStringLiteral("frmSameWork"));
        setFixedSize(800, 600);
        setAttribute(Qt::WA_OpaquePaintEvent);
        QFile File(QStringLiteral(":/backgrounds/main.jpg"));
        if (File.open(QIODevice::ReadOnly))
            FJpeg = File.readAll();
        FFont = QFont(QStringLiteral("Trebuchet MS"));
        FFont.setBold(true);
        FFont.setPixelSize(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (FBackground.isNull() && !FJpeg.isEmpty())
            FBackground = DecodeJpeg(FJpeg);
        QPainter Painter(this);
        Painter.drawImage(0, 0, FBackground);
        Painter.setFont(FFont);
        Painter.setPen(Qt::white);
        const struct {
            QRect Box;
            QRgb Fill;
            const char* Caption;
        } Buttons[] = {
            {{272, 64, 217, 89}, 0xFF1F63E0, "MUSIC"},
            {{272, 168, 217, 89}, 0xFF363C58, "VIDEOS"},
            {{240, 272, 281, 89}, 0xFF363C58, "PICTURES"},
        };
        for (const auto& Button : Buttons) {
            Painter.fillRect(Button.Box, QColor(Button.Fill));
            Painter.drawText(Button.Box, Qt::AlignCenter, QString::fromLatin1(Button.Caption));
        }
    }

private:
    QByteArray FJpeg;
    QImage FBackground;
    QFont FFont;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("Trebuchet MS"),
                               {QStringLiteral("PT Sans"), QStringLiteral("DejaVu Sans")});
    TMainScreen Screen;
    if (const QScreen* Desktop = QGuiApplication::primaryScreen())
        Screen.move(Desktop->geometry().center() - Screen.rect().center());
    Screen.show();
    // As the program's screens do: the window is the one keys go to.
    Screen.raise();
    Screen.activateWindow();
    QTimer::singleShot(60000, &App, &QCoreApplication::quit);
    return App.exec();
}
