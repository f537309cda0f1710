/*
 * Watches the application's raw xcb events while a modal widget stands in front of the main
 * window, and acts on those addressed to the main window. The constructor installs the filter and
 * looks up once the atoms and key codes that nativeEventFilter then compares events with. Ctrl+Q
 * and a close request are consumed and lead to the quit callback, while other keys are readdressed
 * and go on to Qt. The callback and the activation of the sheet are queued, so they run from the
 * event loop after the filter has returned.
 */
#include "Blocked_Window_Filter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <xcb/xcb.h>

namespace {
// The 1 asks only for an atom that already exists. A name the server does not know and a failed
// request both give 0, which nativeEventFilter takes as no match for m_protocols.
quint32 Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name), nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}
} // namespace

Blocked_Window_Filter::Blocked_Window_Filter(QWidget *main_window, std::function<void()> quit,
                                             QObject *parent)
    : QObject(parent)
    , m_main(main_window)
    , m_quit(std::move(quit))
{
    qApp->installNativeEventFilter(this);
    // Other platforms (offscreen, Wayland) have no X connection: the filter then does nothing.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) {
        m_protocols = Atom(x11->connection(), "WM_PROTOCOLS");
        m_delete = Atom(x11->connection(), "WM_DELETE_WINDOW");
        // The keys that give Q, for Ctrl+Q.
        xcb_connection_t *connection = x11->connection();
        const xcb_setup_t *setup = xcb_get_setup(connection);
        // Both ends of the range count: key codes 8 to 255 make 248, which still fits the quint8
        // of the request.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        if (xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)),
                nullptr)) {
            const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(map);
            for (int code = 0; code < count; ++code) {
                for (int k = 0; k < map->keysyms_per_keycode; ++k) {
                    // The reply is one flat table with a fixed number of symbols per key code:
                    // with 7 per code, the code at index 2 owns entries 14 to 20. A Q in any of
                    // them counts, so one on a second layout is found too.
                    const xcb_keysym_t symbol = symbols[code * map->keysyms_per_keycode + k];
                    if (symbol == 'q' || symbol == 'Q')
                        m_quit_keys.insert(quint8(setup->min_keycode + code));
                }
            }
            std::free(map);
        }
    }
}

Blocked_Window_Filter::~Blocked_Window_Filter()
{
    qApp->removeNativeEventFilter(this);
}

bool Blocked_Window_Filter::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (type != "xcb_generic_event_t" || !m_main)
        return false;
    QWidget *sheet = QApplication::activeModalWidget();
    if (!sheet || sheet == m_main || !sheet->isVisible() || !sheet->windowHandle())
        return false;
    const xcb_window_t main_id = xcb_window_t(m_main->winId());
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events that another client sent, as a window manager does with a close
    // request; without the mask those would match no case.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (key->event != main_id)
            return false;
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS && (key->state & XCB_MOD_MASK_CONTROL)
            && m_quit_keys.contains(key->detail)) {
            QMetaObject::invokeMethod(this, m_quit, Qt::QueuedConnection);
            return true;
        }
        // Any other key belongs to the sheet, which takes the keyboard from now on.
        key->event = xcb_window_t(sheet->winId());
        // With the sheet as context object, the queued call is dropped if the sheet is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            sheet, [sheet] { sheet->activateWindow(); }, Qt::QueuedConnection);
        return false;
    }
    case XCB_CLIENT_MESSAGE: {
        auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
        if (client->window != main_id || !m_protocols || client->type != m_protocols
            || client->data.data32[0] != m_delete)
            return false;
        QMetaObject::invokeMethod(this, m_quit, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}
