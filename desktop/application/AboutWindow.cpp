/*
 * Builds the About window: icon, version, link buttons and a licence text that unfolds in place.
 * AboutContent::installed gathers what depends on the installation, and the constructor lays it
 * out, leaving out the home page or read-me button when there is nothing to open. The window
 * deletes itself on closing, and its child widgets and shortcuts go with it. Quitting is left to a
 * callback, which may be empty.
 */
#include "desktop/application/AboutWindow.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "core/design/ColorTokens.h"
#include "core/platform/Environment.h"

namespace tovo::desktop {

namespace {

// Each component is padded to two hexadecimal digits, so 10 becomes "0a"; without the padding the
// string would be too short to be a valid colour.
QString hexOf(const Color& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red, 2, 16, QLatin1Char('0'))
        .arg(color.green, 2, 16, QLatin1Char('0'))
        .arg(color.blue, 2, 16, QLatin1Char('0'));
}

// The file's lines are broken for a terminal; the window wraps each paragraph itself.
QString licenceText() {
    QFile file(QStringLiteral(":/tovo/LICENSE"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Only a blank line separates paragraphs. simplified() then turns the line breaks inside each
    // one into single spaces, so "a\nb\n\nc" becomes "a b\n\nc".
    QStringList paragraphs = QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"));
    for (QString& paragraph : paragraphs)
        paragraph = paragraph.simplified();
    return paragraphs.join(QStringLiteral("\n\n"));
}

// The label is created without a parent; adding it to the window's layout hands over its
// ownership. The same holds for linkButton.
QLabel* centred(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QPushButton* linkButton(const QString& text, const QString& accent) {
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 6px; }").arg(accent));
    return button;
}

}  // namespace

AboutContent AboutContent::installed(bool dark, std::function<void()> quit) {
    QString readme;
    // <prefix>/bin/tovo beside <prefix>/share/doc/tovo/README.md.
    if (const auto executable = executablePath()) {
        // Going up twice drops the file name and its folder, so /usr/bin/tovo leads to /usr. When
        // the executable's path is unknown the read-me path stays empty, and the window shows no
        // button for it.
        readme = QString::fromStdString(
            (executable->parent_path().parent_path() / TOVO_DOC_DIR / "README.md").string());
    }
    return AboutContent{.version = QStringLiteral(TOVO_VERSION),
                        .dark = dark,
                        .homePage = QStringLiteral(TOVO_HOME_PAGE),
                        .readme = readme,
                        .quit = std::move(quit)};
}

QIcon AboutWindow::applicationIcon() {
    QIcon fallback;
    for (const int size : {48, 256})
        fallback.addFile(QStringLiteral(":/tovo/icons/%1/tovo.png").arg(size), QSize(size, size));
    // The desktop's icon theme comes first; the built-in images serve only when it has no icon of
    // this name.
    return QIcon::fromTheme(QStringLiteral("tovo"), fallback);
}

AboutWindow::AboutWindow(AboutContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setWindowTitle(QStringLiteral("About Tovo"));
    setWindowIcon(applicationIcon());
    // Closing destroys the window, so it must be created with new, and a plain pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString accent =
        hexOf(ColorTokens::accent.resolved(content_.dark ? Appearance::dark : Appearance::light));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(6);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    // Reads back the icon set on the window above, so setWindowIcon has to come first.
    icon->setPixmap(windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addWidget(centred(QStringLiteral("<b style='font-size:15pt'>Tovo</b>")));
    layout->addWidget(centred(QStringLiteral("Version %1").arg(content_.version)));
    layout->addSpacing(4);
    layout->addWidget(centred(QStringLiteral(
        "Keeps this computer awake by your switch, a weekly schedule, and while coding agents "
        "work.")));
    layout->addSpacing(6);

    if (!content_.homePage.isEmpty()) {
        // The button shows only the host part of the address, while a click opens the whole of it.
        auto* site = linkButton(QUrl(content_.homePage).host(), accent);
        site->setObjectName(QStringLiteral("homePage"));
        connect(site, &QPushButton::clicked, this,
                [this] { QDesktopServices::openUrl(QUrl(content_.homePage)); });
        layout->addWidget(site, 0, Qt::AlignHCenter);
    }
    // The file is looked for once, as the window is built, so an installation without its
    // documentation gets no button that leads nowhere.
    if (!content_.readme.isEmpty() && QFileInfo(content_.readme).isFile()) {
        auto* readme = linkButton(QStringLiteral("Read Me"), accent);
        readme->setObjectName(QStringLiteral("readme"));
        connect(readme, &QPushButton::clicked, this,
                [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(content_.readme)); });
        layout->addWidget(readme, 0, Qt::AlignHCenter);
    }
    auto* licence =
        linkButton(QStringLiteral("%1 Licence").arg(QStringLiteral(TOVO_LICENSE)), accent);
    licence->setObjectName(QStringLiteral("licence"));
    connect(licence, &QPushButton::clicked, this, &AboutWindow::toggleLicence);
    layout->addWidget(licence, 0, Qt::AlignHCenter);

    licence_ = new QPlainTextEdit(licenceText());
    licence_->setObjectName(QStringLiteral("licenceText"));
    licence_->setReadOnly(true);
    licence_->setMinimumHeight(220);
    // Hidden before the size is first adjusted, so the window opens compact and toggleLicence
    // makes room for the text later.
    licence_->hide();
    layout->addWidget(licence_);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Each shortcut has the window as its parent and ends with it. Both go through close(),
        // which also triggers the deletion.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            [this] {
                if (content_.quit) content_.quit();
            });
    // Wide enough for the window manager to show the title, and for the licence's lines.
    setMinimumWidth(420);
    adjustSize();
}

void AboutWindow::toggleLicence() {
    licence_->setVisible(!licence_->isVisible());
    // Showing or hiding the text only marks the layout as outdated. Activating it now brings its
    // size hint up to date, so that adjustSize grows or shrinks the window to fit the new content.
    layout()->activate();
    adjustSize();
}

}  // namespace tovo::desktop
