/*
 * Runs four setup steps before the application object exists, as the scale can be set only until
 * then, then creates the four forms and hands control to the application until it ends.
 */
#include "platform/player/Mpris.h"
#include "platform/system/Display.h"
#include "platform/toolkit/Application.h"
#include "platform/toolkit/RemoteKeymap.h"
#include "platform/toolkit/ScreenFill.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

int main(int argc, char** argv) {
    ExitWithoutDisplay(argc, argv);
    UseRemoteKeymap(argc, argv);
    UseOnlyAnExistingSessionBus();
    UseFillScreen(argc, argv);
    TApplication App(argc, argv);
    App.CreateForm(frmTunlaMainForm);
    App.CreateForm(frmAlbumList);
    App.CreateForm(frmPlayAlbum);
    App.CreateForm(frmArtistList);
    App.Run();
    return 0;
}
