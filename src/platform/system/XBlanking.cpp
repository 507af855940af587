/*
 * Saves the server's four saver settings before changing the timeout, and writes them back at the
 * end only if that change was sent.
 */
#include "platform/system/XBlanking.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

TXBlankingOff::TXBlankingOff() {
    const auto* X =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* Connection = X ? X->connection() : nullptr;
    if (!Connection)
        return;
    // Waits for the server's answer; with no error pointer passed, a failure shows only as a null
    // reply.
    xcb_get_screen_saver_reply_t* Reply =
        xcb_get_screen_saver_reply(Connection, xcb_get_screen_saver(Connection), nullptr);
    if (!Reply)
        return;
    // The reply's fields are unsigned, the set request's signed: 600 stays 600.
    FTimeout = static_cast<std::int16_t>(Reply->timeout);
    FInterval = static_cast<std::int16_t>(Reply->interval);
    FPreferBlanking = Reply->prefer_blanking;
    FAllowExposures = Reply->allow_exposures;
    std::free(Reply);
    // A timeout of 0 turns the server's saver off; the rest stays as the user set it.
    xcb_set_screen_saver(Connection, 0, FInterval, FPreferBlanking, FAllowExposures);
    xcb_flush(Connection);
    FConnection = Connection;
}

TXBlankingOff::~TXBlankingOff() {
    if (!FConnection)
        return;
    // Qt owns this connection, so this object must end before the application object.
    auto* Connection = static_cast<xcb_connection_t*>(FConnection);
    xcb_set_screen_saver(Connection, FTimeout, FInterval, FPreferBlanking, FAllowExposures);
    xcb_flush(Connection);
}
