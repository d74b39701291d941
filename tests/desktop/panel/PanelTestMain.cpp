// The entry of the views' tests: an offscreen application with the software renderer, as the
// panel runs on machines without a GPU.
#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "desktop/QmlLoadErrors.h"

extern void qml_register_types_TovoUI();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tovo::desktop::testing::failOnQmlLoadErrors();
    QGuiApplication application(argc, argv);
    qml_register_types_TovoUI();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
