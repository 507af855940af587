// The reference for start-up: a bare Qt program that shows one frameless 800 x 600 window and
// ends a second after its first paint (the benchmark stops it sooner).
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

class TBareWindow : public QWidget {
public:
    TBareWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setFixedSize(800, 600);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Not at once: the benchmark reads the process's peak memory after the frame is out.
        if (!FPainted)
            QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
        FPainted = true;
    }

private:
    bool FPainted = false;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    TBareWindow Window;
    Window.show();
    return App.exec();
}
