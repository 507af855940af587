#include "tunlaMainForm.h"

#include "platform/Registry.h"
#include "tunlaArtistList.h"

#include <exception>

TfrmTunlaMainForm* frmTunlaMainForm = nullptr;

TfrmTunlaMainForm::TfrmTunlaMainForm(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmTunlaMainForm::setupUi(this);
    // The captions size themselves to their text, and stay centred where the layout puts them.
    for (QLabel* Caption : {Label1, Label2, Label3}) {
        const QPoint Centre = Caption->geometry().center();
        Caption->adjustSize();
        Caption->move(Centre - QPoint(Caption->width() / 2, Caption->height() / 2));
    }
    SetActiveControl(TVButton1);
    TVButton1->OnButtonPress = TNotifyEvent(this, &TfrmTunlaMainForm::TVButton1ButtonPress);
    Player->OnPlayStateChange = TEvent<int, int>(this, &TfrmTunlaMainForm::PlayerPlayStateChange);
    OnCreate = TNotifyEvent(this, &TfrmTunlaMainForm::FormCreate);
    OnDestroy = TNotifyEvent(this, &TfrmTunlaMainForm::FormDestroy);
}

TfrmTunlaMainForm::~TfrmTunlaMainForm() = default;

TTVButton* TfrmTunlaMainForm::GetButton(int Index) const {
    TTVButton* Buttons[] = {TVButton1, TVButton2, TVButton3};
    return Buttons[Index];
}

namespace {

/// The music root as the settings give it; "." without them. A value that is not text leaves
/// its error in Error and the root at ".", so that "MUSIC" still works.
std::string ReadMusicRoot(std::exception_ptr& Error) {
    TRegistry Registry;
    // Read access only: a user who may not write the machine's settings still gets them.
    if (!Registry.OpenKeyReadOnly("Software\\Tunla\\"))
        return ".";
    try {
        return Registry.ReadString("MusicRoot");
    } catch (const std::exception&) {
        Error = std::current_exception();
        return ".";
    }
}

} // namespace

void TfrmTunlaMainForm::FormCreate(QObject*) {
    std::exception_ptr Error;
    FLibrary = std::make_unique<TMusicLibrary>(ReadMusicRoot(Error));
    Player->move(-200, -200);
    if (Error)
        std::rethrow_exception(Error);
}

void TfrmTunlaMainForm::FormDestroy(QObject*) {
    FLibrary.reset();
}

void TfrmTunlaMainForm::TVButton1ButtonPress(QObject*) {
    if (!frmArtistList)
        return;
    frmArtistList->SetLibrary(FLibrary.get());
    frmArtistList->Show();
}

void TfrmTunlaMainForm::PlayFile(const std::string& FileName) {
    Player->SetFileName(FileName);
}

void TfrmTunlaMainForm::PlayerPlayStateChange(QObject*, int OldState, int NewState) {
    if (OldState == 2 && NewState == 0 && OnTrackFinished)
        OnTrackFinished(Player);
}
