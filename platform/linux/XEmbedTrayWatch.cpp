/*
 * Waits on an X connection of its own for a system tray to appear, and calls back once. start
 * loads libxcb, looks up its functions, connects, asks for events on the root window and hands the
 * socket to the main loop. When the socket becomes readable, readEvents goes through the queued
 * events until it finds the tray's announcement. trayPresent instead asks the server who owns the
 * tray selection now.
 */
#include "platform/linux/XEmbedTrayWatch.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <xcb/xcb.h>

namespace tovo {

// libxcb's calls that the watch makes, found at run time.
struct XEmbedTrayWatch::Connection {
    void* library = nullptr;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t selection = 0;
    xcb_atom_t manager = 0;
    decltype(&::xcb_disconnect) disconnect = nullptr;
    decltype(&::xcb_connection_has_error) hasError = nullptr;
    decltype(&::xcb_poll_for_event) pollForEvent = nullptr;
    decltype(&::xcb_get_selection_owner) getSelectionOwner = nullptr;
    decltype(&::xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;

    // Disconnects first, because disconnect is code inside the library that dlclose may unmap.
    // start sets x only after disconnect has been found, so the pointer is valid whenever x is not
    // null.
    ~Connection() {
        if (x != nullptr) disconnect(x);
        if (library != nullptr) ::dlclose(library);
    }

    // Sends the request and waits for its reply. A missing reply counts as no tray; a reply is the
    // caller's to free, and free accepts null.
    bool trayPresent() const {
        xcb_get_selection_owner_reply_t* reply =
            getSelectionOwnerReply(x, getSelectionOwner(x, selection), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }
};

namespace {

template <typename Function> bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* x, const std::string& name, void* library) {
    decltype(&::xcb_intern_atom) intern = nullptr;
    decltype(&::xcb_intern_atom_reply) reply = nullptr;
    if (!find(library, "xcb_intern_atom", intern) || !find(library, "xcb_intern_atom_reply", reply))
        return XCB_NONE;
    // The 0 has the server create the atom if it does not exist yet, so the name can be compared
    // with later messages even before a tray has run.
    xcb_intern_atom_reply_t* answer =
        reply(x, intern(x, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = answer != nullptr ? answer->atom : XCB_NONE;
    std::free(answer);
    return atom;
}

}  // namespace

std::unique_ptr<XEmbedTrayWatch> XEmbedTrayWatch::start(MainLoop& loop,
                                                        std::function<void()> appeared) {
    auto connection = std::make_unique<Connection>();
    connection->library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    void* library = connection->library;
    if (library == nullptr) return nullptr;
    decltype(&::xcb_connect) connect = nullptr;
    decltype(&::xcb_get_setup) getSetup = nullptr;
    decltype(&::xcb_setup_roots_iterator) roots = nullptr;
    decltype(&::xcb_screen_next) nextScreen = nullptr;
    decltype(&::xcb_change_window_attributes) changeAttributes = nullptr;
    decltype(&::xcb_flush) flush = nullptr;
    decltype(&::xcb_get_file_descriptor) descriptor = nullptr;
    if (!find(library, "xcb_connect", connect) || !find(library, "xcb_get_setup", getSetup) ||
        !find(library, "xcb_setup_roots_iterator", roots) ||
        !find(library, "xcb_screen_next", nextScreen) ||
        !find(library, "xcb_change_window_attributes", changeAttributes) ||
        !find(library, "xcb_flush", flush) ||
        !find(library, "xcb_get_file_descriptor", descriptor) ||
        !find(library, "xcb_disconnect", connection->disconnect) ||
        !find(library, "xcb_connection_has_error", connection->hasError) ||
        !find(library, "xcb_poll_for_event", connection->pollForEvent) ||
        !find(library, "xcb_get_selection_owner", connection->getSelectionOwner) ||
        !find(library, "xcb_get_selection_owner_reply", connection->getSelectionOwnerReply)) {
        return nullptr;
    }
    int screenNumber = 0;
    connection->x = connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when connecting fails, so the error must be asked for,
    // and that object still has to be disconnected, which ~Connection does.
    if (connection->hasError(connection->x) != 0) return nullptr;
    xcb_screen_iterator_t screen = roots(getSetup(connection->x));
    // Screens can only be walked in order: for screenNumber 1 the iterator moves once. If it runs
    // out first, rem is 0 and there is no root window to watch.
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        nextScreen(&screen);
    if (screen.rem == 0) return nullptr;
    connection->root = screen.data->root;
    connection->selection =
        internAtom(connection->x, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber), library);
    connection->manager = internAtom(connection->x, "MANAGER", library);
    if (connection->selection == XCB_NONE || connection->manager == XCB_NONE) return nullptr;
    // The tray's announcement goes to the root window's structure listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    changeAttributes(connection->x, connection->root, XCB_CW_EVENT_MASK, &mask);
    // Requests are buffered; without the flush the event mask could stay on this side and no
    // announcement would arrive.
    flush(connection->x);

    const int fd = descriptor(connection->x);
    std::unique_ptr<XEmbedTrayWatch> watch(
        new XEmbedTrayWatch(std::move(connection), std::move(appeared)));
    // The object stays where it is when the unique_ptr is handed to the caller, so the plain
    // pointer remains valid for as long as the watch lives.
    XEmbedTrayWatch* self = watch.get();
    watch->watch_ = loop.watchReadable(fd, [self] { self->readEvents(); });
    return watch;
}

XEmbedTrayWatch::XEmbedTrayWatch(std::unique_ptr<Connection> connection,
                                 std::function<void()> appeared)
    : connection_(std::move(connection)), appeared_(std::move(appeared)) {}

XEmbedTrayWatch::~XEmbedTrayWatch() {
    // Ends the loop's watch before connection_ is destroyed and its descriptor closed.
    watch_.reset();
}

bool XEmbedTrayWatch::trayPresent() const {
    return connection_->trayPresent();
}

void XEmbedTrayWatch::readEvents() {
    Connection& connection = *connection_;
    while (xcb_generic_event_t* event = connection.pollForEvent(connection.x)) {
        bool announced = false;
        // The top bit marks an event sent by another client, as the announcement is: 161 & 0x7f
        // gives 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // In a MANAGER message the second 32-bit value is the selection that was taken, so
            // trays of other screens and other kinds of manager are ignored.
            announced = message->type == connection.manager && message->format == 32 &&
                        message->data.data32[1] == connection.selection;
        }
        std::free(event);
        if (announced) {
            announce();
            return;
        }
    }
    // The display went away, as at a logout: nothing more comes.
    if (connection.hasError(connection.x) != 0) watch_.reset();
}

void XEmbedTrayWatch::announce() {
    // Empties appeared_ before the call, so a later announcement finds nothing to call, even one
    // handled while the callback still runs.
    if (auto appeared = std::exchange(appeared_, {})) appeared();
}

}  // namespace tovo
