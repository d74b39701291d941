#include "desktop/panel/TextCase.h"

#include "core/design/MicroLabel.h"

namespace tovo::desktop {

// A member, as QML calls it on the singleton.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
QString TextCase::upper(const QString& text) const {
    return QString::fromStdString(MicroLabel::upperCased(text.toStdString()));
}

}  // namespace tovo::desktop
