#pragma once

#include <QWidget>

namespace tovo::desktop {

// The About window: the name, the version, the home page and the licence.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    AboutWindow(const QString& version, bool dark, QWidget* parent = nullptr);
};

}  // namespace tovo::desktop
