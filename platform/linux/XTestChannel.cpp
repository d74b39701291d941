/*
 * Taps the left Shift key on an X11 display, with libX11 and libXtst loaded at run time. open()
 * checks the environment, loads the libraries, connects and confirms XTest and the key before it
 * builds a channel; a failure at any of these steps gives a text instead. pressShift() then sends
 * the tap while connected_ holds. Xlib reports a lost connection through a callback that clears
 * connected_, and nothing sets it again, so a channel that lost its server cannot be revived.
 */
#include "platform/linux/XTestChannel.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstring>
#include <dlfcn.h>
#include <utility>

namespace tovo {

// The few entry points of libX11 and libXtst that the channel uses, resolved at run time.
struct XTestChannel::Library {
    void* x11 = nullptr;
    void* xtst = nullptr;
    // decltype takes the signature from the X headers without calling the function, so none of
    // these creates a link-time need for the library.
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype(&::XFlush) flush = nullptr;
    decltype(&::XPending) pending = nullptr;
    decltype(&::XNextEvent) nextEvent = nullptr;
    decltype(&::XSetIOErrorHandler) setIOErrorHandler = nullptr;
    decltype(&::XSetIOErrorExitHandler) setIOErrorExitHandler = nullptr;
    decltype(&::XTestQueryExtension) queryExtension = nullptr;
    decltype(&::XTestFakeKeyEvent) fakeKeyEvent = nullptr;

    // Either handle may be null after a load that failed halfway. libXtst depends on libX11, so it
    // goes first.
    ~Library() {
        if (xtst != nullptr) ::dlclose(xtst);
        if (x11 != nullptr) ::dlclose(x11);
    }
};

namespace {

// Writes null into function when the name is missing, so callers must go by the result.
template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    void* symbol = ::dlsym(library, name);
    // POSIX guarantees that a symbol's address converts to a function pointer.
    std::memcpy(&function, &symbol, sizeof function);
    return symbol != nullptr;
}

std::variant<std::unique_ptr<XTestChannel::Library>, std::string> loadLibrary() {
    auto library = std::make_unique<XTestChannel::Library>();
    library->x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // The text is copied before the return destroys library, whose dlclose calls could change what
    // dlerror reports.
    if (library->x11 == nullptr) return std::string(::dlerror());
    library->xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library->xtst == nullptr) return std::string(::dlerror());
    auto& l = *library;
    // Stops at the first missing name and leaves the later pointers null; such a library is never
    // handed out.
    const bool complete = resolve(l.x11, "XOpenDisplay", l.openDisplay) &&
                          resolve(l.x11, "XCloseDisplay", l.closeDisplay) &&
                          resolve(l.x11, "XKeysymToKeycode", l.keysymToKeycode) &&
                          resolve(l.x11, "XFlush", l.flush) &&
                          resolve(l.x11, "XPending", l.pending) &&
                          resolve(l.x11, "XNextEvent", l.nextEvent) &&
                          resolve(l.x11, "XSetIOErrorHandler", l.setIOErrorHandler) &&
                          resolve(l.x11, "XSetIOErrorExitHandler", l.setIOErrorExitHandler) &&
                          resolve(l.xtst, "XTestQueryExtension", l.queryExtension) &&
                          resolve(l.xtst, "XTestFakeKeyEvent", l.fakeKeyEvent);
    if (!complete) return std::string("libX11 or libXtst lacks a needed function");
    return library;
}

// Xlib's default handler of a lost connection ends the process before a display's own exit
// handler is asked. This one returns, so each display's exit handler decides: ours lets Tovo
// run on, the default one of any other display still ends the process.
int leaveItToTheExitHandler(Display* /*display*/) {
    return 0;
}

}  // namespace

// A session type of x11 or wayland decides alone. With any other type, such as tty, or none, the
// session counts as X11 unless WAYLAND_DISPLAY is set.
bool XTestChannel::isX11Session(const Environment& environment) {
    const auto* sessionType = nonEmpty(environment, "XDG_SESSION_TYPE");
    if (sessionType != nullptr && *sessionType == "x11") return true;
    if (sessionType != nullptr && *sessionType == "wayland") return false;
    return nonEmpty(environment, "WAYLAND_DISPLAY") == nullptr;
}

XTestChannel::OpenResult XTestChannel::open(const Environment& environment) {
    // The environment is checked first, so a session that cannot use XTest never loads the
    // libraries.
    const auto* displayName = nonEmpty(environment, "DISPLAY");
    if (displayName == nullptr) return std::string("no X display");
    if (!isX11Session(environment)) return std::string("not an X11 session");

    auto loaded = loadLibrary();
    if (auto* failure = std::get_if<std::string>(&loaded)) return std::move(*failure);
    auto library = std::get<std::unique_ptr<Library>>(std::move(loaded));

    Display* display = library->openDisplay(displayName->c_str());
    if (display == nullptr) return "cannot open X display " + *displayName;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XKeysymToKeycode gives 0 when no key carries the symbol.
    const KeyCode shift = library->keysymToKeycode(display, XK_Shift_L);
    if (!library->queryExtension(display, &eventBase, &errorBase, &major, &minor) || shift == 0) {
        // No channel owns the display yet, so it is closed here, while library still holds the
        // code that closes it.
        library->closeDisplay(display);
        return "X display " + *displayName + " has no XTest extension or no Shift_L key";
    }
    return std::unique_ptr<XTestChannel>(new XTestChannel(std::move(library), display, shift));
}

XTestChannel::XTestChannel(std::unique_ptr<Library> library, void* display, unsigned shiftKeycode)
    : library_(std::move(library)), display_(display), shiftKeycode_(shiftKeycode) {
    // This handler is process-wide, while the exit handler below belongs to this display alone.
    // Xlib keeps the this pointer, so the channel must stay at its address until the display is
    // closed.
    library_->setIOErrorHandler(&leaveItToTheExitHandler);
    library_->setIOErrorExitHandler(static_cast<Display*>(display_), &connectionLost, this);
}

// The body runs before library_ is destroyed, so libX11 is still loaded for the close.
XTestChannel::~XTestChannel() {
    library_->closeDisplay(static_cast<Display*>(display_));
}

void XTestChannel::connectionLost(Display* /*display*/, void* channel) {
    static_cast<XTestChannel*>(channel)->connected_ = false;
}

bool XTestChannel::pressShift() {
    if (!connected_) return false;
    auto* display = static_cast<Display*>(display_);
    // CurrentTime is 0, which XTest takes as no delay. Both events wait in Xlib's output buffer
    // until the flush.
    library_->fakeKeyEvent(display, shiftKeycode_, True, CurrentTime);
    library_->fakeKeyEvent(display, shiftKeycode_, False, CurrentTime);
    library_->flush(display);
    // The server sends every client events such as MappingNotify unasked; drop them so they
    // do not pile up.
    XEvent event;
    // XNextEvent blocks on an empty queue, hence the XPending test. Either call can find the
    // connection lost, so connected_ is read again on each round.
    while (connected_ && library_->pending(display) > 0)
        library_->nextEvent(display, &event);
    return connected_;
}

}  // namespace tovo
