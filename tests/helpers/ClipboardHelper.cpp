// A second program for the clipboard tests: puts a picture on the clipboard,
// says "ready" on standard output and keeps running until its standard input
// closes. For every line "show" read meanwhile it writes what the clipboard
// holds then: "image <width> <height> <#rrggbb of the top left pixel>", or
// "none".
#include <unistd.h>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(20, 120, 220));
    QGuiApplication::clipboard()->setImage(picture);
    std::printf("ready\n");
    std::fflush(stdout);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&pending] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QGuiApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line != "show") continue;
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            const QImage image =
                data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
            if (image.isNull())
                std::printf("none\n");
            else
                std::printf("image %d %d %s\n", image.width(), image.height(),
                            qPrintable(QColor(image.pixel(0, 0)).name()));
            std::fflush(stdout);
        }
    });
    return app.exec();
}
