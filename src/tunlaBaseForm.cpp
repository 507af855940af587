#include "tunlaBaseForm.h"

#include "platform/SystemColors.h"

TfrmBase::TfrmBase(QWidget* Parent) : TForm(Parent) {
    setupUi(this);
    // Each screen's own layout names it, and uic names a widget only when it has no name yet.
    setObjectName(QString());
    QFont ScreenFont(QStringLiteral("Trebuchet MS"));
    ScreenFont.setPixelSize(20);
    setFont(ScreenFont);
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    Colors.setColor(QPalette::WindowText, ColorToQColor(clWindowText));
    setPalette(Colors);
    setAutoFillBackground(true);
    OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmBase::FormKeyDown);
}

void TfrmBase::FormKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key == VK_ESCAPE)
        Close();
}

void TfrmBase::SetBackPicture(const QString& Resource) {
    BackImage->LoadFromResource(Resource);
}

void TfrmBase::SetListLook(TListBox* List) {
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(20);
    List->setFont(Font);
    QPalette Colors = List->palette();
    Colors.setColor(QPalette::Text, Qt::white);
    List->setPalette(Colors);
}
