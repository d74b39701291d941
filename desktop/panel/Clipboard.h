#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovo::desktop {

// The desktop's clipboard, for the views' copy actions.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Clipboard(QObject* parent = nullptr) : QObject(parent) {}

    // Replaces the clipboard's contents with text alone, as plain text.
    Q_INVOKABLE void copy(const QString& text) const;
};

}  // namespace tovo::desktop
