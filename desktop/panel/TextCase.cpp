#include "desktop/panel/TextCase.h"

#include "core/design/MicroLabel.h"

namespace tovo::desktop {

QString TextCase::upper(const QString& text) const {
    return QString::fromStdString(MicroLabel::upperCased(text.toStdString()));
}

}  // namespace tovo::desktop
