// The panel made from its module on the first opening, as the desktop module makes it: Qt
// Quick is mapped only from then on, the bridge follows the window, and a missing or broken
// module leaves the application without a panel but running. This program links the desktop's
// code without Qt Quick, as the desktop module does.
#include "desktop/application/LazyPanel.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/QmlLoadErrors.h"
#include "desktop/panel/AgentsBridge.h"
#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"
#include "support/TemporaryFolder.h"

namespace tovo::desktop {
namespace {

bool mapsLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/" + name) != std::string::npos) return true;
    }
    return false;
}

// The item of the panel's view with this objectName, in the open panel's window; null when the
// window or its content is not there.
QObject* panelItem(const char* objectName) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() != QStringLiteral("Tovo panel") || !window->isVisible()) continue;
        return window->findChild<QObject*>(QString::fromLatin1(objectName));
    }
    return nullptr;
}

// Lets queued work run, at most a second.
void settle() {
    QEventLoop wait;
    QTimer::singleShot(50, &wait, &QEventLoop::quit);
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
}

// Runs the event loop for a while, long enough for the views' animations to end.
void runFor(int milliseconds) {
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

QWindow* panelWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() == QLatin1String("Tovo panel")) return window;
    }
    return nullptr;
}

// What the application and the views hear from the panel.
struct Heard {
    int shown = 0, hidden = 0, didOpen = 0, didClose = 0, showsAgents = 0;
};

struct LazyPanelTest : ::testing::Test {
    AppearanceSettings appearance;
    ModelBridge bridge{PanelActions{}};
    AgentsBridge agents{AgentsActions{}};
    std::vector<std::string> reports;
    Heard heard;

    std::unique_ptr<LazyPanel> panelFrom(const std::filesystem::path& module) {
        auto panel = std::make_unique<LazyPanel>(
            PanelObjects{.bridge = &bridge, .appearance = &appearance, .agents = &agents},
            LazyPanel::fromModule(module),
            [this](const std::string& line) { reports.push_back(line); });
        QObject::connect(panel.get(), &LazyPanel::shown, [this] { ++heard.shown; });
        QObject::connect(panel.get(), &LazyPanel::hidden, [this] { ++heard.hidden; });
        QObject::connect(&bridge, &ModelBridge::panelDidOpen, [this] { ++heard.didOpen; });
        QObject::connect(&bridge, &ModelBridge::panelDidClose, [this] { ++heard.didClose; });
        QObject::connect(&bridge, &ModelBridge::panelShowsAgents, [this] { ++heard.showsAgents; });
        return panel;
    }
};

TEST_F(LazyPanelTest, AModuleThatCannotBeUsedIsReportedAtEachOpeningAndNothingOpens) {
    // Where modules are opened from.
    const test::TemporaryFolder folder{test::TemporaryFolder::Holds::programs};
    const std::filesystem::path notALibrary = folder / "tovo-panel.so";
    std::ofstream(notALibrary) << std::string(4096, '#');
    struct Case {
        std::filesystem::path module;
        std::string says;  // in the reason, after the file's path
    };
    const std::vector<Case> cases = {
        {folder / "missing" / "tovo-panel.so", "cannot open shared object file"},
        {notALibrary, "invalid ELF header"},
        {TOVO_MODULE_WITHOUT_ENTRY, ": no entry tovo_make_panel"},
    };
    for (const auto& [module, says] : cases) {
        SCOPED_TRACE(module.string());
        reports.clear();
        heard = {};
        const auto panel = panelFrom(module);
        panel->open({.icon = QRect(900, 0, 24, 24), .point = QPoint(910, 10)});
        panel->showAgents({.icon = QRect(900, 0, 24, 24)});
        settle();
        // Tried again at the second opening: the module may have been installed since.
        ASSERT_EQ(reports.size(), 2u);
        const std::string prefix = "tovo: cannot open the panel: " + module.string();
        EXPECT_EQ(reports[0].substr(0, prefix.size()), prefix);
        EXPECT_NE(reports[0].find(says, prefix.size()), std::string::npos) << reports[0];
        EXPECT_FALSE(panel->isShown());
        EXPECT_FALSE(bridge.isOpen());
        EXPECT_EQ(heard.shown + heard.didOpen + heard.showsAgents, 0);
        panel->close();
        EXPECT_EQ(heard.hidden + heard.didClose, 0);
    }
    EXPECT_FALSE(mapsLibrary("libQt6Quick.so"));
}

TEST_F(LazyPanelTest, QtQuickIsLoadedOnTheFirstOpeningAndTheBridgeFollowsTheWindow) {
    const auto panel = panelFrom(TOVO_PANEL_MODULE);
    settle();
    EXPECT_FALSE(mapsLibrary("libQt6Quick.so"));
    EXPECT_FALSE(mapsLibrary("libQt6Qml.so"));

    panel->open({.icon = QRect(900, 0, 24, 24), .point = QPoint(910, 10)});
    ASSERT_TRUE(panel->isShown()) << (reports.empty() ? "" : reports[0]);
    EXPECT_TRUE(mapsLibrary("libQt6Quick.so"));
    EXPECT_TRUE(mapsLibrary("libQt6Qml.so"));
    EXPECT_TRUE(bridge.isOpen());
    EXPECT_NE(panelItem("mainSwitch"), nullptr) << "the panel opened without its views";
    // The first opening plays from the views' own first appearance, not from the signal.
    EXPECT_EQ(heard.shown, 1);
    EXPECT_EQ(heard.didOpen, 0);

    panel->close();
    EXPECT_FALSE(panel->isShown());
    EXPECT_FALSE(bridge.isOpen());
    EXPECT_EQ(heard.hidden, 1);
    EXPECT_EQ(heard.didClose, 1);

    panel->showAgents({.icon = QRect(900, 0, 24, 24)});
    settle();
    EXPECT_TRUE(panel->isShown());
    EXPECT_TRUE(bridge.isOpen());
    EXPECT_EQ(heard.shown, 2);
    EXPECT_EQ(heard.didOpen, 1);
    EXPECT_EQ(heard.showsAgents, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(LazyPanelTest, TheWindowStaysAgainstATrayBelowWhileItsHeightChanges) {
    const auto panel = panelFrom(TOVO_PANEL_MODULE);
    // A bottom bar in the offscreen screen of 800 × 600.
    const PanelAnchor anchor{.icon = QRect(400, 580, 20, 20)};
    panel->open(anchor);
    ASSERT_TRUE(panel->isShown()) << (reports.empty() ? "" : reports[0]);
    QWindow* window = panelWindow();
    ASSERT_NE(window, nullptr);
    runFor(900);
    const int folded = window->height();
    EXPECT_EQ(window->geometry().bottom() + 1 + 4, 580);

    panel->showAgents(anchor);
    runFor(900);
    ASSERT_GT(window->height(), folded);
    EXPECT_EQ(window->geometry().bottom() + 1 + 4, 580) << "unfolded";

    // Placed with the height the list had, the window used to shrink away from the tray.
    panel->close();
    panel->open(anchor);
    runFor(900);
    EXPECT_EQ(window->height(), folded);
    EXPECT_EQ(window->geometry().bottom() + 1 + 4, 580) << "reopened";
}

}  // namespace
}  // namespace tovo::desktop
