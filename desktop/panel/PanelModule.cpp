// The entry of the panel module, which the desktop module loads on the panel's first opening:
// Qt Quick and QML are mapped only from then on.
#include <QQuickWindow>
#include <type_traits>

#include "desktop/panel/PanelWindow.h"

extern void qml_register_types_TovoUI();

extern "C" __attribute__((visibility("default"))) tovo::desktop::Panel*
tovo_make_panel(const tovo::desktop::PanelObjects& objects, tovo::desktop::PanelEvents events) {
    // A panel of a few hundred points needs no GPU: the software renderer starts faster and
    // keeps no graphics driver resident.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    qml_register_types_TovoUI();
    return new tovo::desktop::PanelWindow(objects, std::move(events));
}

static_assert(std::is_same_v<decltype(&tovo_make_panel), tovo::desktop::MakePanel>,
              "the entry the desktop module looks up");
