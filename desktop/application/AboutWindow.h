#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace tovo::desktop {

// What About shows. A link is shown only where it leads somewhere.
struct AboutContent {
    QString version;
    bool dark = false;
    // The project's home page; empty: none is shown.
    QString homePage;
    // The installed README; empty or missing: no link to it.
    QString readme;
    std::function<void()> quit;

    // The content of this build, with the README installed beside the executable.
    static AboutContent installed(bool dark, std::function<void()> quit);
};

// The About window: the icon, the name, the version, what Tovo does, the licence with its full
// text, the README and the home page where there is one. Escape and Ctrl+W close it, Ctrl+Q
// quits.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(AboutContent content, QWidget* parent = nullptr);

    // The application's icon, for every window of the desktop module.
    static QIcon applicationIcon();

private:
    void toggleLicence();

    AboutContent content_;
    QPlainTextEdit* licence_ = nullptr;
};

}  // namespace tovo::desktop
