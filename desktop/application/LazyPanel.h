#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "desktop/panel/Panel.h"

namespace tovo::desktop {

class ModelBridge;

// The panel as the application holds it. Its window is made on the first opening and kept,
// so that Qt Quick is loaded only by someone who looks at the panel. Keeps the bridge's open
// state and raises its opening, closing and show-agents signals, whatever closed the window.
class LazyPanel : public QObject {
    Q_OBJECT
public:
    // Makes the window, or says why it cannot.
    using Maker = std::function<std::variant<std::unique_ptr<Panel>, std::string>(
        const PanelObjects&, PanelEvents)>;
    // Loads the panel module from that file and makes the window through its entry. A module
    // that loaded is kept for the life of the process: the QML types it registers live in it.
    static Maker fromModule(std::filesystem::path module);
    // The panel module's file: beside the module that holds this code, as it was installed.
    static std::filesystem::path modulePath();

    // report receives one line for each opening that could not make the window; the
    // application carries on without the panel.
    LazyPanel(PanelObjects objects, Maker make, std::function<void(const std::string&)> report,
              QObject* parent = nullptr);
    ~LazyPanel() override;

    bool isShown() const;
    bool hasWindow() const { return window_ != nullptr; }
    void open(const PanelAnchor& anchor);
    void close();
    // Opens (when closed) and then unfolds the agents list.
    void showAgents(const PanelAnchor& anchor);

signals:
    // Once, when the window is made and before its views read the bridges.
    void windowMade();
    void shown();
    void hidden();

private:
    bool makeWindow();
    void windowHidden();
    void frameSwapped();

    PanelObjects objects_;
    ModelBridge& bridge_;
    Maker make_;
    std::function<void(const std::string&)> report_;
    std::unique_ptr<Panel> window_;
    QElapsedTimer sinceActivation_;
    bool timingFrames_;
};

}  // namespace tovo::desktop
