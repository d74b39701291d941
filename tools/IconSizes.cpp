// Renders the scalable icon at the hicolor theme's sizes: tovo-icon-sizes SVG FOLDER SIZE...
// gives FOLDER/SIZE/tovo.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: tovo-icon-sizes SVG FOLDER SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tovo-icon-sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // Text that is not a number becomes 0, which makes a null image; its save fails below and
        // the program ends with 1.
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawing covers only its own shapes, so the
        // rest must be cleared first.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString folder =
            QStringLiteral("%1/%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        // Saving does not create folders. A failure here is not checked, as the save then fails
        // and reports it.
        QDir().mkpath(folder);
        if (!image.save(folder + QStringLiteral("/tovo.png"))) {
            std::fprintf(stderr, "tovo-icon-sizes: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
