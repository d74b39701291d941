// The About window as a user meets it: what it links to, the licence, the keys and its frame.
#include "desktop/application/AboutWindow.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace tovo::desktop {
namespace {

// Holds what the windows under test refer to. The quit callback captures the fixture, so a window
// must be gone before its test ends; the tests delete theirs or keep them on the stack.
struct AboutFixture : ::testing::Test {
    test::TemporaryFolder folder;
    int quits = 0;

    AboutContent content(QString homePage, QString readme) {
        return AboutContent{.version = QStringLiteral("1.2.3"),
                            .dark = false,
                            .homePage = std::move(homePage),
                            .readme = std::move(readme),
                            .quit = [this] { ++quits; }};
    }
    // The file is closed when the local QFile goes out of scope, so its text is on disk by the
    // time the caller has the path.
    QString writtenReadme() {
        const QString path = QString::fromStdString((folder / "README.md").string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Tovo\n");
        return path;
    }
    // Returns a QPointer because the window may delete itself on closing: the pointer then turns
    // null, which a test can check, and a later delete does nothing. A window that is not active
    // within five seconds fails the test but is still returned.
    static QPointer<AboutWindow> shown(AboutContent content) {
        QPointer<AboutWindow> window = new AboutWindow(std::move(content));
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 5000));
        return window;
    }
};

TEST_F(AboutFixture, ShowsOnlyLinksThatLeadSomewhere) {
    struct Case {
        const char* name;
        QString homePage;
        bool readmeInstalled;
        QString site;  // the home page's text; empty: not shown
    };
    const Case cases[] = {
        {"nothing configured, nothing installed", {}, false, {}},
        {"the README installed", {}, true, {}},
        {"a home page", QStringLiteral("https://tovo.example/start"), false,
         QStringLiteral("tovo.example")},
    };
    for (const Case& c : cases) {
        // The README written for the second row stays in the folder for the third, so rows without
        // one point to a different name that is never written.
        const QString readme = c.readmeInstalled
                                   ? writtenReadme()
                                   : QString::fromStdString((folder / "missing.md").string());
        // The window is never shown here: its buttons are looked up as children by object name,
        // and a link that leads nowhere must have no button at all, not a hidden one.
        AboutWindow window(content(c.homePage, readme));
        const auto* site = window.findChild<QPushButton*>(QStringLiteral("homePage"));
        EXPECT_EQ(site != nullptr, !c.site.isEmpty()) << c.name;
        if (site != nullptr) {
            EXPECT_EQ(site->text(), c.site) << c.name;
        }
        EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("readme")) != nullptr,
                  c.readmeInstalled)
            << c.name;
        // The licence is always there, and its text is in the program.
        EXPECT_NE(window.findChild<QPushButton*>(QStringLiteral("licence")), nullptr) << c.name;
    }
}

TEST_F(AboutFixture, TheLicencesFullTextIsOneClickAway) {
    QPointer<AboutWindow> window = shown(content({}, {}));
    auto* licence = window->findChild<QPushButton*>(QStringLiteral("licence"));
    auto* text = window->findChild<QPlainTextEdit*>(QStringLiteral("licenceText"));
    ASSERT_NE(licence, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(licence->text(), QStringLiteral("MIT Licence"));
    EXPECT_FALSE(text->isVisible());
    // Measured before the first click, so that the later check proves the window itself grew by
    // more than 150 pixels and the text was not squeezed into the old height.
    const int folded = window->height();

    QTest::mouseClick(licence, Qt::LeftButton);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("MIT License")));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Permission is hereby granted")));
    EXPECT_GT(window->height(), folded + 150);

    QTest::mouseClick(licence, Qt::LeftButton);
    EXPECT_FALSE(text->isVisible());
    delete window;
}

TEST_F(AboutFixture, EscapeAndControlWCloseControlQQuits) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
        int quits;
    };
    // Ctrl+Q leaves the window open because the callback here only counts; closing and quitting
    // are checked separately in each row. The plain W shows that the modifier is needed.
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true, 0},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true, 0},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, false, 1},
        {"a plain W", Qt::Key_W, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        // All rows run in one fixture, so the count from the row before has to be cleared.
        quits = 0;
        QPointer<AboutWindow> window = shown(content({}, {}));
        QTest::keyClick(window, c.key, c.modifiers);
        // Deferred deletions wait for an event loop, and none is running here. Without this call a
        // closed window would still exist and the pointer would not be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing deletes the window.
        EXPECT_EQ(window.isNull(), c.closes) << c.name;
        EXPECT_EQ(quits, c.quits) << c.name;
        // Frees the window in the rows that leave it open; where it has closed, the pointer is
        // null and this does nothing.
        delete window;
    }
}

TEST_F(AboutFixture, CarriesTheIconAndRoomForItsTitle) {
    QPointer<AboutWindow> window = shown(content({}, {}));
    EXPECT_FALSE(window->windowIcon().isNull());
    // An icon can be non-null and still yield no picture, so one is actually drawn at 64 by 64.
    EXPECT_FALSE(window->windowIcon().pixmap(64, 64).isNull());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("About Tovo"));
    EXPECT_GE(window->width(), 400);
    EXPECT_GE(window->height(), 200);
    delete window;
}

}  // namespace
}  // namespace tovo::desktop
