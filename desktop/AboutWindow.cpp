/*
 * Builds the small window that shows the program's name, its version, a link to the home page and
 * the licence. The constructor does all the work, so the link keeps the accent colour chosen from
 * `dark` at that moment.
 */
#include "desktop/AboutWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/design/Tovo.h"

namespace tovo::desktop {

namespace {

// Width 2 with zero fill keeps six digits: channels 255, 5, 0 give "#ff0500", not "#ff50".
QString hexOf(const Color& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red, 2, 16, QLatin1Char('0'))
        .arg(color.green, 2, 16, QLatin1Char('0'))
        .arg(color.blue, 2, 16, QLatin1Char('0'));
}

}  // namespace

AboutWindow::AboutWindow(const QString& version, bool dark, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("About Tovo"));
    // Closing destroys the window, so a pointer kept elsewhere must be able to notice that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString accent =
        hexOf(Tovo::accent.resolved(dark ? Appearance::dark : Appearance::light));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(8);
    auto* name = new QLabel(QStringLiteral("<b style='font-size:15pt'>Tovo</b>"));
    auto* versionLine = new QLabel(QStringLiteral("Version %1").arg(version));
    auto* links =
        new QLabel(QStringLiteral("<a style='color:%1' href='%2'>%3</a><br>"
                                  "Licence: %4")
                       .arg(accent, QStringLiteral(TOVO_HOME_PAGE),
                            QStringLiteral(TOVO_HOME_PAGE).section(QLatin1Char('/'), 2, 2),
                            QStringLiteral(TOVO_LICENSE)));
    links->setOpenExternalLinks(true);
    links->setTextInteractionFlags(Qt::TextBrowserInteraction);
    for (QLabel* label : {name, versionLine, links}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

}  // namespace tovo::desktop
