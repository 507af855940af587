#pragma once

#include <QString>
#include <optional>

/// The key map that teaches Qt's own evdev keyboard reader (linuxfb and eglfs without libinput)
/// a remote's play keys: share/tunla/tunla-remote.qmap beside the bin folder the program runs
/// from, or in the build tree beside the program. Empty when there is none.
QString RemoteKeymapFile(const QString& ProgramDir);

/// The evdev keyboard parameters to run with: Parameters with keymap=Keymap added, when Platform
/// (Qt's platform name, options and fallbacks included) picks linuxfb or eglfs and Parameters
/// name no key map of their own. Nothing when the parameters are to stay as they are.
std::optional<QString> KeyboardParametersWithKeymap(const QString& Platform,
                                                    const QString& Parameters,
                                                    const QString& Keymap);

/// Hands the remote's key map to Qt's evdev keyboard reader through
/// QT_QPA_EVDEV_KEYBOARD_PARAMETERS; call it before the application object exists.
void UseRemoteKeymap(int argc, char** argv);
