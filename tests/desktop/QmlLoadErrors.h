#pragma once

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace tovo::desktop::testing {

// What Qt prints when QML or a plugin fails to load: a diagnostic at a place in a QML file, a
// module or plugin not found, a library that would not load. The views would then be missing
// or empty, and a test that looked only at what did load could pass.
inline bool isQmlLoadError(const QString& message) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\.qml:\d+|module "[^"]+" (is not installed|plugin)|[Pp]lugin .*not found|)"
        R"(Cannot load library|Could not (load|find) the Qt|Component is not ready|)"
        R"(failed to load component)"));
    return pattern.match(message).hasMatch();
}

// Makes every such message fail the test that is running, and still prints it.
inline void failOnQmlLoadErrors() {
    static QtMessageHandler printing = nullptr;
    printing = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg && isQmlLoadError(message)) {
                ADD_FAILURE() << "Qt: " << message.toStdString();
            }
            if (printing != nullptr) printing(type, context, message);
        });
}

}  // namespace tovo::desktop::testing
