#include "desktop/panel/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovo::desktop {

// A member, as QML calls it on the singleton.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void Clipboard::copy(const QString& text) const {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace tovo::desktop
