/*
 * Publishes a tray icon and its menu as two objects on the bus and translates the tray's calls
 * into handlers. The constructor exports both objects, then asks at the same time for a bus name
 * and whether a watcher is running; registration happens once both answers are in, and again when
 * a watcher appears. setState and setUpdateWaiting change what the objects report and emit
 * signals, after which the tray reads the new values through the static callbacks. Menu ids are
 * positions in menu_ plus one, with 0 as the root, so they hold for the current menu only.
 */
#include "platform/linux/StatusNotifierItem.h"

#include <array>
#include <cstring>
#include <unistd.h>
#include <variant>

namespace tovo {

namespace {

constexpr char itemPath[] = "/StatusNotifierItem";
constexpr char itemInterface[] = "org.kde.StatusNotifierItem";
constexpr char menuPath[] = "/MenuBar";
constexpr char menuInterface[] = "com.canonical.dbusmenu";
constexpr char watcherName[] = "org.kde.StatusNotifierWatcher";
// Each side is drawn twice at construction, once per state, so ten pictures are kept and the tray
// can pick the closest size.
constexpr std::array<int, 5> pixmapSides = {16, 22, 24, 32, 48};
// A dark cup with a light halo reads on light and dark panels alike.
constexpr Color pixmapInk = Color::hex(0x232629);
constexpr Color pixmapHalo = Color::hex(0xF5F4F0, 0.9);

// The pointer is the `this` given to sd_bus_add_object_vtable; the tables use offset 0, so sd-bus
// passes it on unchanged.
StatusNotifierItem& itemOf(void* self) {
    return *static_cast<StatusNotifierItem*>(self);
}

using PropertyValue = std::variant<std::string, bool>;

int appendVariant(sd_bus_message* message, const PropertyValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return sd_bus_message_append(message, "v", "s", text->c_str());
    }
    // sd-bus reads a boolean from its variable arguments as an int, hence the cast.
    return sd_bus_message_append(message, "v", "b", static_cast<int>(std::get<bool>(value)));
}

// An empty list is a request for all properties, not for none.
bool wanted(const std::vector<std::string>& names, const char* name) {
    if (names.empty()) return true;
    for (const auto& candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

// Copies the strings, because sd-bus hands out pointers into the message. The read returns 0 at
// the end of the array. If the array cannot be entered the result is empty, which wanted treats as
// no filter.
std::vector<std::string> readStrings(sd_bus_message* message) {
    std::vector<std::string> strings;
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) return strings;
    const char* text = nullptr;
    while (sd_bus_message_read(message, "s", &text) > 0)
        strings.emplace_back(text);
    sd_bus_message_exit_container(message);
    return strings;
}

// sd_bus_error_set returns a negative errno for the error it fills in, so a handler can return
// this directly and sd-bus sends the error reply.
int invalidItem(sd_bus_error* error) {
    return sd_bus_error_set(error, "org.freedesktop.DBus.Error.InvalidArgs", "no such menu item");
}

}  // namespace

// The menu starts with both flags false, matching what trayItems gives before setState or
// setUpdateWaiting is called. The objects are exported before any registration goes out, so a tray
// that looks at once finds them.
StatusNotifierItem::StatusNotifierItem(BusConnection& bus, Handlers handlers, Settings settings,
                                       SystemLog& log)
    : bus_(bus), log_(log), handlers_(std::move(handlers)), settings_(std::move(settings)),
      name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
      menu_(StatusMenu::trayItems(false, false)) {
    for (const int side : pixmapSides) {
        onPixmaps_.push_back(TrayCup::draw(side, true, pixmapInk, pixmapHalo));
        offPixmaps_.push_back(TrayCup::draw(side, false, pixmapInk, pixmapHalo));
    }
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus_.bus(), &slot, itemPath, itemInterface, itemVtable(), this) >=
        0) {
        itemObject_.reset(slot);
    }
    slot = nullptr;
    if (sd_bus_add_object_vtable(bus_.bus(), &slot, menuPath, menuInterface, menuVtable(), this) >=
        0) {
        menuObject_.reset(slot);
    }
    if (!itemObject_ || !menuObject_) log_.write("tovo: cannot publish the tray item");

    // The match is set up before the query below, so a watcher that starts between the two is
    // still noticed.
    watcherMatch_ = bus_.match(std::string("type='signal',sender='org.freedesktop.DBus',"
                                           "path='/org/freedesktop/DBus',interface='org."
                                           "freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                                   watcherName + "'",
                               [this](sd_bus_message* signal) { watcherOwnerChanged(signal); });
    auto query = bus_.newCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner");
    sd_bus_message_append(query.get(), "s", watcherName);
    watcherQuery_ = bus_.callAsync(query, [this](sd_bus_message* reply) {
        int owned = 0;
        // A failed query leaves watcherPresent_ as it is; NameOwnerChanged can still set it later.
        if (reply != nullptr && !sd_bus_message_is_method_error(reply, nullptr) &&
            sd_bus_message_read(reply, "b", &owned) > 0 && owned != 0) {
            watcherPresent_ = true;
            registerWithWatcher();
        }
    });
    auto request = bus_.newCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "RequestName");
    // No flags: the name is not taken from another owner by force.
    sd_bus_message_append(request.get(), "su", name_.c_str(), 0U);
    nameRequest_ = bus_.callAsync(request, [this](sd_bus_message* reply) {
        std::uint32_t result = 0;
        // A result of 1 means this connection now owns the name. Any other outcome, such as 2 for
        // being queued behind another owner, falls back to the unique name.
        if (reply == nullptr || sd_bus_message_is_method_error(reply, nullptr) ||
            sd_bus_message_read(reply, "u", &result) <= 0 || result != 1) {
            // The watcher also takes the connection's own name.
            const char* unique = nullptr;
            if (sd_bus_get_unique_name(bus_.bus(), &unique) >= 0) name_ = unique;
        }
        // Set on failure as well: it means the question of the name is settled, not that the
        // well-known name was granted.
        hasName_ = true;
        registerWithWatcher();
    });
}

// A name starting with a colon is the connection's unique name, which the bus assigned and which
// cannot be released.
StatusNotifierItem::~StatusNotifierItem() {
    // The tray drops the cup when its name goes; the connection itself may live on.
    if (!hasName_ || name_.empty() || name_[0] == ':') return;
    if (sd_bus_release_name_async(bus_.bus(), nullptr, name_.c_str(), nullptr, nullptr) >= 0) {
        bus_.rearm();
    }
}

// Called from each event that may complete the conditions. If the name is settled first, that call
// returns here and the watcher's answer triggers the registration, or the other way round.
void StatusNotifierItem::registerWithWatcher() {
    if (!hasName_ || !watcherPresent_) return;
    // The connection's own name, though the well-known one is ours too: GNOME's AppIndicator
    // extension watches a well-known name apart from its proxy, and when that watch reports
    // after the proxy has read the item it forgets the item's menu and drops the cup.
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_.bus(), &unique) < 0) unique = name_.c_str();
    auto call = bus_.newCall(watcherName, "/StatusNotifierWatcher", watcherName,
                             "RegisterStatusNotifierItem");
    sd_bus_message_append(call.get(), "s", unique);
    // Keeping the slot in a member ties the handler, which uses this object, to the object's life.
    // A new registration replaces the slot of an earlier one.
    registration_ = bus_.callAsync(call, [this](sd_bus_message* reply) {
        if (reply == nullptr) {
            log_.write("tovo: cannot register the tray item");
        } else if (sd_bus_message_is_method_error(reply, nullptr)) {
            log_.write("tovo: the tray refused the item: " +
                       busErrorText(sd_bus_message_get_error(reply), 0));
        }
    });
}

void StatusNotifierItem::watcherOwnerChanged(sd_bus_message* signal) {
    const char* name = nullptr;
    const char* previous = nullptr;
    const char* owner = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &previous, &owner) < 0) return;
    // The signal carries the name, its old owner and its new owner; an empty new owner means the
    // watcher has left. The call below then returns without registering.
    watcherPresent_ = owner != nullptr && owner[0] != '\0';
    // A watcher that restarted has forgotten every item.
    registerWithWatcher();
}

void StatusNotifierItem::setState(const StatusItemState& state, const std::string& toolTip) {
    // The first call goes through even when its values equal the defaults, so the tray hears of
    // the initial state.
    const bool first = !drawn_;
    if (!first && state == state_ && toolTip == toolTip_) return;
    const bool iconChanged = first || state.isEnabled != state_.isEnabled;
    drawn_ = true;
    // Stored before anything is emitted, since menuChanged builds the menu from state_ and the
    // tray reads the properties back after the signals.
    state_ = state;
    toolTip_ = toolTip;
    if (iconChanged) {
        emit(itemPath, itemInterface, "NewIcon");
        menuChanged();
    }
    // Sent for an icon change too, because the tool tip carries the icon name.
    emit(itemPath, itemInterface, "NewToolTip");
}

void StatusNotifierItem::setUpdateWaiting(bool waiting) {
    if (waiting == updateWaiting_) return;
    updateWaiting_ = waiting;
    menuChanged();
}

// Rebuilds the menu from the two flags and stops if nothing differs, so callers need not work out
// whether their change shows. Otherwise the new menu is in place before the signal, and the raised
// revision tells the tray that its copy is old.
void StatusNotifierItem::menuChanged() {
    auto items = StatusMenu::trayItems(state_.isEnabled, updateWaiting_);
    if (items == menu_) return;
    menu_ = std::move(items);
    ++revision_;
    // The 0 is the parent whose layout changed: the root, so the whole menu is to be read again.
    sd_bus_emit_signal(bus_.bus(), menuPath, menuInterface, "LayoutUpdated", "ui", revision_, 0);
    bus_.rearm();
}

// For signals without arguments; LayoutUpdated carries two and is emitted in menuChanged. As
// there, rearm follows because the message goes straight to sd-bus and not through bus_.
void StatusNotifierItem::emit(const char* path, const char* interface, const char* member) {
    sd_bus_emit_signal(bus_.bus(), path, interface, member, "");
    bus_.rearm();
}

// Writes an array of width, height and pixel bytes, one entry per size. The first negative result
// skips all later steps and is returned, so sd-bus learns that the reply failed; the other append
// methods work the same way.
int StatusNotifierItem::appendPixmaps(sd_bus_message* reply) const {
    const auto& pixmaps = state_.isEnabled ? onPixmaps_ : offPixmaps_;
    int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const TrayCup& cup : pixmaps) {
        if (result < 0) break;
        result = sd_bus_message_open_container(reply, 'r', "iiay");
        // The pictures are square, so the side serves as width and height.
        if (result >= 0) result = sd_bus_message_append(reply, "ii", cup.side, cup.side);
        if (result >= 0)
            result = sd_bus_message_append_array(reply, 'y', cup.argb.data(), cup.argb.size());
        if (result >= 0) result = sd_bus_message_close_container(reply);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

int StatusNotifierItem::appendToolTip(sd_bus_message* reply) const {
    int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (result >= 0) result = sd_bus_message_append(reply, "s", iconName());
    // An array in sd_bus_message_append takes its element count first; 0 leaves the pixmaps empty
    // and the tray with the icon name above.
    if (result >= 0) result = sd_bus_message_append(reply, "a(iiay)", 0);
    if (result >= 0) result = sd_bus_message_append(reply, "ss", toolTip_.c_str(), "");
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

const char* StatusNotifierItem::iconName() const {
    return state_.isEnabled ? "tovo-on-symbolic" : "tovo-off-symbolic";
}

// One getter serves all properties of the item and chooses by name. The type written has to match
// the signature in itemVtable. A new property that is not a string needs its own line, or it falls
// through to the empty string at the end.
int StatusNotifierItem::property(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                                 const char* property, sd_bus_message* reply, void* self,
                                 sd_bus_error* /*error*/) {
    const StatusNotifierItem& item = itemOf(self);
    const std::string_view name = property;
    if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (name == "Id") return sd_bus_message_append(reply, "s", "tovo");
    if (name == "Title") return sd_bus_message_append(reply, "s", "Tovo");
    if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
    if (name == "WindowId") return sd_bus_message_append(reply, "i", 0);
    if (name == "IconThemePath")
        return sd_bus_message_append(reply, "s", item.settings_.iconThemePath.c_str());
    if (name == "IconName") return sd_bus_message_append(reply, "s", item.iconName());
    if (name == "IconPixmap") return item.appendPixmaps(reply);
    if (name == "ToolTip") return item.appendToolTip(reply);
    // False tells the tray that a primary click should call Activate and not just open the menu.
    if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
    if (name == "Menu") return sd_bus_message_append(reply, "o", menuPath);
    // Catches the overlay and attention pixmaps. IconPixmap ends the same way, so its test has to
    // come earlier or the icon would be empty.
    if (name.ends_with("Pixmap")) return sd_bus_message_append(reply, "a(iiay)", 0);
    // The overlay, attention and movie names: none.
    return sd_bus_message_append(reply, "s", "");
}

// Serves both Activate and SecondaryActivate and tells them apart by the member name of the call.
int StatusNotifierItem::activated(sd_bus_message* call, void* self, sd_bus_error* /*error*/) {
    StatusNotifierItem& item = itemOf(self);
    int x = 0;
    int y = 0;
    sd_bus_message_read(call, "ii", &x, &y);
    const bool primary = std::strcmp(sd_bus_message_get_member(call), "Activate") == 0;
    // Answered before the handler runs, so the tray does not wait for whatever the click sets off.
    const int result = sd_bus_reply_method_return(call, "");
    if (primary) {
        if (item.handlers_.activate) {
            // Coordinates of 0, 0 are passed on as no position, which also covers a failed read,
            // as both start at 0. A click at 1200, 10 arrives as that point.
            item.handlers_.activate(x == 0 && y == 0 ? std::nullopt
                                                     : std::optional<Point>(Point{x, y}));
        }
    } else if (item.handlers_.secondaryActivate) {
        item.handlers_.secondaryActivate();
    }
    return result;
}

// ContextMenu and Scroll land here: they are acknowledged without effect, so the tray gets no
// error.
int StatusNotifierItem::ignored(sd_bus_message* call, void* /*self*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "");
}

// The id must have passed knows, since it is used as an index unchecked. Id 1 is menu_[0]; id 0 is
// the root, which has no entry in menu_ and just says that it has children.
std::vector<StatusNotifierItem::Property> StatusNotifierItem::itemProperties(int id) const {
    if (id == 0) return {{"children-display", std::string("submenu")}};
    const StatusMenuItem& entry = menu_[static_cast<std::size_t>(id - 1)];
    const StatusMenuItem::Command* command = entry.asCommand();
    if (command == nullptr) return {{"type", std::string("separator")}, {"visible", true}};
    // The update entry is hidden, not removed, where updates are not offered, so the ids of the
    // entries after it stay the same.
    const bool visible =
        command->action != StatusMenuAction::checkForUpdates || settings_.offersUpdates;
    // A single underscore would be taken as a mnemonic.
    std::string label;
    // Doubling escapes it: the title "a_b" becomes "a__b" and shows as "a_b".
    for (const char c : command->title) {
        label += c;
        if (c == '_') label += '_';
    }
    return {{"label", label}, {"enabled", true}, {"visible", visible}};
}

// With five entries the ids 0 to 5 are known. The sign is tested first, because a negative id
// would turn into a huge number in the cast.
bool StatusNotifierItem::knows(int id) const {
    return id >= 0 && static_cast<std::size_t>(id) <= menu_.size();
}

// Writes the properties as a dictionary of name to variant, leaving out names the caller did not
// ask for. Each opened container has to be closed again before the next one starts, or the message
// is malformed.
int StatusNotifierItem::appendItemProperties(sd_bus_message* reply, int id,
                                             const std::vector<std::string>& names) const {
    int result = sd_bus_message_open_container(reply, 'a', "{sv}");
    for (const Property& property : itemProperties(id)) {
        if (result < 0) break;
        if (!wanted(names, property.name)) continue;
        result = sd_bus_message_open_container(reply, 'e', "sv");
        if (result >= 0) result = sd_bus_message_append(reply, "s", property.name);
        if (result >= 0) result = appendVariant(reply, property.value);
        if (result >= 0) result = sd_bus_message_close_container(reply);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

// Writes one node as id, properties and children. The root calls this again for each entry with
// withChildren false, so the recursion stops one level down.
int StatusNotifierItem::appendItem(sd_bus_message* reply, int id,
                                   const std::vector<std::string>& names, bool withChildren) const {
    int result = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    if (result >= 0) result = sd_bus_message_append(reply, "i", id);
    if (result >= 0) result = appendItemProperties(reply, id, names);
    // Opened even for a node without children, as the signature demands the array; it is then
    // closed empty.
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "v");
    if (id == 0 && withChildren) {
        for (int child = 1; result >= 0 && static_cast<std::size_t>(child) <= menu_.size();
             ++child) {
            // Children travel as variants, so each one is wrapped with its own full signature.
            result = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            if (result >= 0) result = appendItem(reply, child, names, false);
            if (result >= 0) result = sd_bus_message_close_container(reply);
        }
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result >= 0) result = sd_bus_message_close_container(reply);
    return result;
}

int StatusNotifierItem::menuProperty(sd_bus* /*bus*/, const char* /*path*/,
                                     const char* /*interface*/, const char* property,
                                     sd_bus_message* reply, void* /*self*/,
                                     sd_bus_error* /*error*/) {
    const std::string_view name = property;
    if (name == "Version") return sd_bus_message_append(reply, "u", 3U);
    if (name == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
    if (name == "Status") return sd_bus_message_append(reply, "s", "normal");
    // IconThemePath, the one property of the menu table not named above: an empty list.
    return sd_bus_message_append(reply, "as", 0);
}

// Replies with the current revision and the layout below the given parent, so the tray can match
// the layout to a LayoutUpdated signal.
int StatusNotifierItem::getLayout(sd_bus_message* call, void* self, sd_bus_error* error) {
    const StatusNotifierItem& item = itemOf(self);
    int parent = 0;
    int depth = -1;
    if (sd_bus_message_read(call, "ii", &parent, &depth) < 0) return invalidItem(error);
    const auto names = readStrings(call);
    if (!item.knows(parent)) return invalidItem(error);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    // Takes over the reference, so the reply is released on every way out, including a failed
    // append.
    const BusMessage owned(reply);
    if (result >= 0) result = sd_bus_message_append(reply, "u", item.revision_);
    // The menu has one level, so a depth of -1, 1 or 2 gives the same answer; 0 asks for the
    // parent alone.
    if (result >= 0) result = item.appendItem(reply, parent, names, depth != 0);
    // A null bus makes sd-bus use the one the message was created on.
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    return result;
}

int StatusNotifierItem::getGroupProperties(sd_bus_message* call, void* self,
                                           sd_bus_error* /*error*/) {
    const StatusNotifierItem& item = itemOf(self);
    std::vector<int> ids;
    if (sd_bus_message_enter_container(call, 'a', "i") >= 0) {
        int id = 0;
        while (sd_bus_message_read(call, "i", &id) > 0)
            ids.push_back(id);
        sd_bus_message_exit_container(call);
    }
    const auto names = readStrings(call);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    const BusMessage owned(reply);
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (const int id : ids) {
        if (result < 0) break;
        // An id from a menu since replaced is skipped, and the rest of the group is still
        // answered.
        if (!item.knows(id)) continue;
        result = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (result >= 0) result = sd_bus_message_append(reply, "i", id);
        if (result >= 0) result = item.appendItemProperties(reply, id, names);
        if (result >= 0) result = sd_bus_message_close_container(reply);
    }
    if (result >= 0) result = sd_bus_message_close_container(reply);
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    return result;
}

// Unlike the group call, an unknown id or name is an error here, as there is no list to leave it
// out of. A property that does not apply to the entry, such as the label of a separator, counts as
// unknown.
int StatusNotifierItem::getProperty(sd_bus_message* call, void* self, sd_bus_error* error) {
    const StatusNotifierItem& item = itemOf(self);
    int id = 0;
    const char* name = nullptr;
    if (sd_bus_message_read(call, "is", &id, &name) < 0 || !item.knows(id))
        return invalidItem(error);
    for (const Property& property : item.itemProperties(id)) {
        if (std::strcmp(property.name, name) != 0) continue;
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return(call, &reply);
        const BusMessage owned(reply);
        if (result >= 0) result = appendVariant(reply, property.value);
        if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
        return result;
    }
    return sd_bus_error_set(error, "org.freedesktop.DBus.Error.InvalidArgs", "no such property");
}

// False for the root and for unknown ids. A separator is a known id, so it gives true, but it has
// no command and no handler runs.
bool StatusNotifierItem::choose(int id) {
    if (id <= 0 || !knows(id)) return false;
    const StatusMenuItem::Command* command = menu_[static_cast<std::size_t>(id - 1)].asCommand();
    if (command != nullptr && handlers_.choose) handlers_.choose(command->action);
    return true;
}

// Reads just the id and the kind of event; the data and timestamp after them are not needed. Kinds
// other than "clicked" are acknowledged and otherwise ignored.
int StatusNotifierItem::event(sd_bus_message* call, void* self, sd_bus_error* error) {
    StatusNotifierItem& item = itemOf(self);
    int id = 0;
    const char* kind = nullptr;
    if (sd_bus_message_read(call, "is", &id, &kind) < 0) return invalidItem(error);
    if (!item.knows(id)) return invalidItem(error);
    // As in activated, the reply goes out before the handler, which may take time or change the
    // menu.
    const int result = sd_bus_reply_method_return(call, "");
    if (std::strcmp(kind, "clicked") == 0) item.choose(id);
    return result;
}

// Sorts the events into clicks and unknown ids, replies with the unknown ones, then runs the
// clicks. With five entries, clicks on 2 and 9 give the reply [9] and then choose(2).
int StatusNotifierItem::eventGroup(sd_bus_message* call, void* self, sd_bus_error* error) {
    StatusNotifierItem& item = itemOf(self);
    std::vector<int> clicked;
    std::vector<int> unknown;
    if (sd_bus_message_enter_container(call, 'a', "(isvu)") < 0) return invalidItem(error);
    while (sd_bus_message_enter_container(call, 'r', "isvu") > 0) {
        int id = 0;
        const char* kind = nullptr;
        sd_bus_message_read(call, "is", &id, &kind);
        // The data and timestamp have to be stepped over, because sd-bus refuses to leave a
        // container that has not been read to its end.
        sd_bus_message_skip(call, "vu");
        sd_bus_message_exit_container(call);
        if (!item.knows(id)) {
            unknown.push_back(id);
        } else if (kind != nullptr && std::strcmp(kind, "clicked") == 0) {
            clicked.push_back(id);
        }
    }
    sd_bus_message_exit_container(call);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    const BusMessage owned(reply);
    // The size is in bytes, not elements: three unknown ids make 12 with a four-byte int.
    if (result >= 0)
        result =
            sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(int));
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    // Run after the message is fully read and answered. choose checks each id once more, since a
    // handler before it may have changed the menu.
    for (const int id : clicked)
        item.choose(id);
    return result;
}

// False says that the tray need not fetch the layout again before showing it; changes are
// announced by LayoutUpdated when they happen.
int StatusNotifierItem::aboutToShow(sd_bus_message* call, void* /*self*/, sd_bus_error* /*error*/) {
    return sd_bus_reply_method_return(call, "b", 0);
}

int StatusNotifierItem::aboutToShowGroup(sd_bus_message* call, void* /*self*/,
                                         sd_bus_error* /*error*/) {
    // Two empty arrays: no menus that need an update and no ids reported as unknown.
    return sd_bus_reply_method_return(call, "aiai", 0, 0);
}

const sd_bus_vtable* StatusNotifierItem::itemVtable() {
    using Item = StatusNotifierItem;
    // Marks values that stay the same for the life of the object, which lets the tray keep them.
    // The icon and tool tip entries go without it, as setState changes them.
    constexpr auto constant = SD_BUS_VTABLE_PROPERTY_CONST;
    constexpr auto open = SD_BUS_VTABLE_UNPRIVILEGED;
    // Static because sd-bus keeps the pointer and does not copy the table, so it has to outlast
    // the registration of the object.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("Id", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("Title", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("Status", "s", Item::property, 0, 0),
        SD_BUS_PROPERTY("WindowId", "i", Item::property, 0, constant),
        SD_BUS_PROPERTY("IconThemePath", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("IconName", "s", Item::property, 0, 0),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", Item::property, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", Item::property, 0, constant),
        SD_BUS_PROPERTY("AttentionIconName", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", Item::property, 0, constant),
        SD_BUS_PROPERTY("AttentionMovieName", "s", Item::property, 0, constant),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", Item::property, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", Item::property, 0, constant),
        SD_BUS_PROPERTY("Menu", "o", Item::property, 0, constant),
        SD_BUS_METHOD("Activate", "ii", "", Item::activated, open),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", Item::activated, open),
        SD_BUS_METHOD("ContextMenu", "ii", "", Item::ignored, open),
        SD_BUS_METHOD("Scroll", "is", "", Item::ignored, open),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
        SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
}

const sd_bus_vtable* StatusNotifierItem::menuVtable() {
    using Item = StatusNotifierItem;
    constexpr auto constant = SD_BUS_VTABLE_PROPERTY_CONST;
    // Lets callers use the method without special privileges; without the flag sd-bus would check
    // the caller first.
    constexpr auto open = SD_BUS_VTABLE_UNPRIVILEGED;
    // The input signatures have to agree with what the handlers read. GetLayout takes "iias", for
    // example, which getLayout reads as two integers and then the string array through
    // readStrings. The table is static for the same reason as in itemVtable.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Version", "u", Item::menuProperty, 0, constant),
        SD_BUS_PROPERTY("TextDirection", "s", Item::menuProperty, 0, constant),
        SD_BUS_PROPERTY("Status", "s", Item::menuProperty, 0, constant),
        SD_BUS_PROPERTY("IconThemePath", "as", Item::menuProperty, 0, constant),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", Item::getLayout, open),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", Item::getGroupProperties, open),
        SD_BUS_METHOD("GetProperty", "is", "v", Item::getProperty, open),
        SD_BUS_METHOD("Event", "isvu", "", Item::event, open),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", Item::eventGroup, open),
        SD_BUS_METHOD("AboutToShow", "i", "b", Item::aboutToShow, open),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", Item::aboutToShowGroup, open),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
}

}  // namespace tovo
