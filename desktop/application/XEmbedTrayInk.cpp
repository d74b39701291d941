/*
 * Finds the colour for an X11 tray icon by asking the X server, and signals when the answer may
 * have changed. The constructor interns the atoms, finds the tray window that owns the tray
 * selection and installs two filters. The Qt filter watches the palette, the native one watches
 * for a new tray or new tray colours. Nothing is cached but the tray's window: ink() queries the
 * server afresh, and falls back from the tray's colours to its background pixel to the palette's
 * text colour.
 */
#include "desktop/application/XEmbedTrayInk.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace tovo::desktop {

namespace {

// xcb hands replies over as malloc memory that the caller must release with free, so delete would
// be wrong here.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyOf = std::unique_ptr<Reply, FreeReply>;

// Dark ink on a light tray, light ink on a dark one.
QColor against(QColor background) {
    // A lightness of exactly 0.5 counts as dark and gets the light ink.
    return background.lightnessF() > 0.5 ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf0, 0xf0, 0xf0);
}

}  // namespace

XEmbedTrayInk::XEmbedTrayInk(QObject* parent) : QObject(parent) {
    // Installed before the X11 checks, so palette changes are reported on other platforms too.
    qGuiApp->installEventFilter(this);
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Leaving here keeps connection_ null, which ink() and the destructor take as "not on X11".
    if (x11 == nullptr) return;
    connection_ = x11->connection();
    if (connection_ == nullptr) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Qt opens the default screen, the first.
    root_ = xcb_setup_roots_iterator(setup).data->root;
    selection_ = atom("_NET_SYSTEM_TRAY_S0");
    colors_ = atom("_NET_SYSTEM_TRAY_COLORS");
    managerMessage_ = atom("MANAGER");
    // A new tray announces itself to the root window.
    addEventMask(root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // The root's events are selected before the owner is asked for: a tray that starts in between
    // is either found here or announced by a message.
    followManager();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayInk::~XEmbedTrayInk() {
    if (connection_ != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint32_t XEmbedTrayInk::atom(const char* name) const {
    // The 0 makes the server create a missing atom, so the value also matches a tray that starts
    // later. The length excludes the terminating zero.
    const ReplyOf<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::string(name).size()), name),
        nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

void XEmbedTrayInk::addEventMask(std::uint32_t window, std::uint32_t mask) const {
    // Qt selects events on the same windows through this connection: keep its mask.
    const ReplyOf<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!attributes) return;
    // The server replaces a client's mask for a window instead of merging it, hence the OR with
    // the present one.
    const std::uint32_t events = attributes->your_event_mask | mask;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

void XEmbedTrayInk::followManager() {
    const ReplyOf<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    // With no tray running the owner is XCB_WINDOW_NONE, and there is no window to watch.
    manager_ = owner ? owner->owner : static_cast<std::uint32_t>(XCB_WINDOW_NONE);
    if (manager_ != XCB_WINDOW_NONE) addEventMask(manager_, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

QColor XEmbedTrayInk::ink() const {
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    if (connection_ == nullptr || manager_ == XCB_WINDOW_NONE) return text;
    // Twelve cardinals: the foreground, error, warning and success colours, 16 bits a channel.
    const ReplyOf<xcb_get_property_reply_t> colors(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, manager_, colors_, XCB_ATOM_CARDINAL, 0, 12),
        nullptr));
    // The value length is in bytes: 12 covers the three foreground channels read below, even if
    // the property holds no more.
    if (colors && colors->format == 32 && xcb_get_property_value_length(colors.get()) >= 12) {
        const auto* values =
            static_cast<const std::uint32_t*>(xcb_get_property_value(colors.get()));
        // The upper byte of each 16-bit channel is kept: 0x8080 becomes 0x80.
        return QColor::fromRgb(static_cast<int>(values[0] >> 8), static_cast<int>(values[1] >> 8),
                               static_cast<int>(values[2] >> 8));
    }
    // The tray's top left pixel stands for its whole background. A window that is gone or not
    // viewable gives no reply, and the text colour is used.
    const ReplyOf<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, manager_, 0, 0, 1, 1, ~0U), nullptr));
    if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < 3) return text;
    // A 24- or 32-bit pixel, least significant byte first: blue, green, red.
    const std::uint8_t* pixel = xcb_get_image_data(image.get());
    return against(QColor(pixel[2], pixel[1], pixel[0]));
}

bool XEmbedTrayInk::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's theme changed the application's colours.
    if (event->type() == QEvent::ApplicationPaletteChange) emit changed();
    return QObject::eventFilter(watched, event);
}

bool XEmbedTrayInk::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as the MANAGER message is; unmasked, it
    // would never match the case.
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // Managers of other selections send MANAGER too, so the selection atom decides.
        if (client->window == root_ && client->type == managerMessage_ &&
            client->data.data32[1] == selection_) {
            // The new window must be stored before the signal, since a listener may call ink() at
            // once.
            followManager();
            emit changed();
        }
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == manager_ && property->atom == colors_) emit changed();
        break;
    }
    default:
        break;
    }
    // False lets Qt go on handling the event.
    return false;
}

}  // namespace tovo::desktop
