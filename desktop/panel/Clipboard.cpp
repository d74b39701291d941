#include "desktop/panel/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovo::desktop {

void Clipboard::copy(const QString& text) const {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace tovo::desktop
