// The entry of the application's tests: an offscreen Qt Widgets application, as the desktop
// module runs, which loads the panel module as the application does.
#include <QApplication>

#include <gtest/gtest.h>

#include "desktop/QmlLoadErrors.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    tovo::desktop::testing::failOnQmlLoadErrors();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
