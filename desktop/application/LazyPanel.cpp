/*
 * Loads the panel's module on the first opening, keeps the window it makes, and tells the bridge
 * whether the panel is open. A hidden event from the window comes back through windowHidden, so
 * the bridge is updated by the same path whoever asked for the closing. With TOVO_PANEL_TIMING
 * set, one timer measures from activation to the loading of the module and to the next frame.
 */
#include "desktop/application/LazyPanel.h"

#include <QTimer>
#include <cstdio>

#include "desktop/panel/ModelBridge.h"
#include "platform/linux/LoadableModule.h"

namespace tovo::desktop {

LazyPanel::Maker LazyPanel::fromModule(std::filesystem::path module) {
    return [module = std::move(module)](
               const PanelObjects& objects,
               PanelEvents events) -> std::variant<std::unique_ptr<Panel>, std::string> {
        const auto entry = moduleEntry(module, makePanelEntry);
        if (const auto* error = std::get_if<ModuleLoadError>(&entry)) {
            // A file that opened but lacks the entry gets a text naming both.
            return error->kind == ModuleLoadError::Kind::cannotOpen
                       ? error->text
                       : module.string() + ": no entry " + makePanelEntry;
        }
        // The cast is unchecked: the module's entry must have the MakePanel signature. The caller
        // owns the window it returns.
        const auto make = reinterpret_cast<MakePanel>(std::get<void*>(entry));
        return std::unique_ptr<Panel>(make(objects, std::move(events)));
    };
}

std::filesystem::path LazyPanel::modulePath() {
    return besideLoadedObject(reinterpret_cast<const void*>(&LazyPanel::modulePath),
                              "tovo-panel.so");
}

LazyPanel::LazyPanel(PanelObjects objects, Maker make,
                     std::function<void(const std::string&)> report, QObject* parent)
    : QObject(parent), objects_(objects), bridge_(*objects.bridge), make_(std::move(make)),
      report_(std::move(report)), timingFrames_(qEnvironmentVariableIsSet("TOVO_PANEL_TIMING")) {}

LazyPanel::~LazyPanel() = default;

bool LazyPanel::isShown() const {
    return window_ && window_->isShown();
}

// On failure window_ stays null, so the next opening tries again and reports again.
bool LazyPanel::makeWindow() {
    PanelEvents events{
        .shown = [this] { emit shown(); },
        .hidden = [this] { windowHidden(); },
        .frameSwapped = timingFrames_ ? std::function<void()>([this] { frameSwapped(); })
                                      : std::function<void()>(),
    };
    auto made = make_(objects_, std::move(events));
    if (auto* why = std::get_if<std::string>(&made)) {
        report_("tovo: cannot open the panel: " + *why);
        return false;
    }
    window_ = std::move(std::get<std::unique_ptr<Panel>>(made));
    if (timingFrames_ && sinceActivation_.isValid()) {
        std::fprintf(stderr, "tovo: panel module loaded %.1f ms after activation\n",
                     static_cast<double>(sinceActivation_.nsecsElapsed()) / 1e6);
    }
    // window_ is set by now but not yet shown, so a listener can fill the bridges before the views
    // appear.
    emit windowMade();
    return true;
}

void LazyPanel::open(const PanelAnchor& anchor) {
    // From the click, so that the first opening counts the loading of the module.
    if (timingFrames_) sinceActivation_.start();
    const bool first = !window_;
    if (first && !makeWindow()) {
        sinceActivation_.invalidate();
        return;
    }
    // The first opening runs from the panel's own first appearance.
    if (!first) emit bridge_.panelDidOpen();
    bridge_.setOpen(true);
    window_->show(anchor);
}

// Only asks the window to hide; the bridge changes when the hidden event arrives.
void LazyPanel::close() {
    if (isShown()) window_->hide();
}

void LazyPanel::showAgents(const PanelAnchor& anchor) {
    if (!isShown()) open(anchor);
    // Still closed here means that the window could not be made.
    if (!isShown()) return;
    // After the panel has shown and laid out its opening.
    QTimer::singleShot(0, &bridge_, [this] { emit bridge_.panelShowsAgents(); });
}

void LazyPanel::windowHidden() {
    bridge_.setOpen(false);
    emit bridge_.panelDidClose();
    emit hidden();
}

void LazyPanel::frameSwapped() {
    // One line for each opening: later frames find the timer invalid until open starts it again.
    if (!sinceActivation_.isValid()) return;
    std::fprintf(stderr, "tovo: panel frame %.1f ms after activation\n",
                 static_cast<double>(sinceActivation_.nsecsElapsed()) / 1e6);
    sinceActivation_.invalidate();
}

}  // namespace tovo::desktop
