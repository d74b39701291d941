#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/design/StatusItemState.h"
#include "core/design/StatusMenu.h"
#include "core/design/TrayCup.h"
#include "core/platform/SystemLog.h"
#include "platform/linux/BusConnection.h"

namespace tovo {

// The application's own tray item: an org.kde.StatusNotifierItem and its com.canonical.dbusmenu
// menu on the session bus, drawn from the status item's state and StatusMenu::trayItems. It
// registers with the StatusNotifierWatcher whenever one takes its name, so a tray that starts
// or restarts after Tovo shows the cup; it follows only that name's owner, so an idle Tovo is
// never woken by the bus.
class StatusNotifierItem {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    // They run inside the bus's dispatch: work that may open windows or run long is posted.
    struct Handlers {
        // A primary click, at the point the tray gave (none when it gave 0, 0).
        std::function<void(std::optional<Point>)> activate;
        // A middle click.
        std::function<void()> secondaryActivate;
        // A command chosen in the menu.
        std::function<void(StatusMenuAction)> choose;
    };
    struct Settings {
        // Where the symbolic icons are found as a theme (…/icons holding hicolor/), or empty
        // when the installed theme has them.
        std::string iconThemePath;
        bool offersUpdates = false;
    };

    // Publishes the item's objects and asks for its name; registration follows once both the
    // name and a watcher are there.
    StatusNotifierItem(BusConnection& bus, Handlers handlers, Settings settings, SystemLog& log);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The icon, tool tip and menu follow; an equal state sends nothing.
    void setState(const StatusItemState& state, const std::string& toolTip);
    void setUpdateWaiting(bool waiting);
    const std::string& busName() const { return name_; }
    // Whether a StatusNotifierWatcher owns its name on the bus now.
    bool hasWatcher() const { return watcherPresent_; }

private:
    struct Property {
        const char* name;
        std::variant<std::string, bool> value;
    };

    static const sd_bus_vtable* itemVtable();
    static const sd_bus_vtable* menuVtable();
    static int property(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* self, sd_bus_error* error);
    static int menuProperty(sd_bus* bus, const char* path, const char* interface,
                            const char* property, sd_bus_message* reply, void* self,
                            sd_bus_error* error);
    static int activated(sd_bus_message* call, void* self, sd_bus_error* error);
    static int ignored(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getLayout(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getGroupProperties(sd_bus_message* call, void* self, sd_bus_error* error);
    static int getProperty(sd_bus_message* call, void* self, sd_bus_error* error);
    static int event(sd_bus_message* call, void* self, sd_bus_error* error);
    static int eventGroup(sd_bus_message* call, void* self, sd_bus_error* error);
    static int aboutToShow(sd_bus_message* call, void* self, sd_bus_error* error);
    static int aboutToShowGroup(sd_bus_message* call, void* self, sd_bus_error* error);

    void registerWithWatcher();
    void watcherOwnerChanged(sd_bus_message* signal);
    int appendPixmaps(sd_bus_message* reply) const;
    int appendToolTip(sd_bus_message* reply) const;
    int appendItem(sd_bus_message* reply, int id, const std::vector<std::string>& names,
                   bool withChildren) const;
    std::vector<Property> itemProperties(int id) const;
    bool knows(int id) const;
    const char* iconName() const;
    int appendItemProperties(sd_bus_message* reply, int id,
                             const std::vector<std::string>& names) const;
    bool choose(int id);
    void menuChanged();
    void emit(const char* path, const char* interface, const char* member);

    BusConnection& bus_;
    SystemLog& log_;
    Handlers handlers_;
    Settings settings_;
    std::string name_;
    StatusItemState state_;
    bool drawn_ = false;
    std::string toolTip_;
    bool updateWaiting_ = false;
    std::vector<StatusMenuItem> menu_;
    std::uint32_t revision_ = 1;
    std::vector<TrayCup> onPixmaps_;
    std::vector<TrayCup> offPixmaps_;
    BusSlot itemObject_;
    BusSlot menuObject_;
    BusSlot nameRequest_;
    BusSlot watcherMatch_;
    BusSlot watcherQuery_;
    BusSlot registration_;
    bool hasName_ = false;
    bool watcherPresent_ = false;
};

}  // namespace tovo
