// From the launch of a program to the first picture in a part of the screen, read from the X server every
// few milliseconds (a screenshot tool takes a tenth of a second per look). Then, for a while, whether the
// picture stays: the longest run of black after it (a preview rebuilt blanks it), and the program's
// resident memory at the end. Run under xvfb-run; the program is started as given (pin it with taskset).
//   bench_first_picture WxH+X+Y hold-seconds program [arguments...]
// Prints: first <s> black_after <s> rss <MB>     (first is "timeout" when nothing came within 60 s)
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

double Mean_Brightness(const QImage &image)
{
    if (image.isNull())
        return 0.0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    // Every fourth pixel of every fourth row: enough to tell a picture from black.
    for (int y = 0; y < rgb.height(); y += 4) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 4)
            sum += (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / (3.0 * 255.0);
    }
    const int samples = ((rgb.height() + 3) / 4) * ((rgb.width() + 3) / 4);
    return samples > 0 ? sum / samples : 0.0;
}

double Rss_Mb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_first_picture WxH+X+Y hold-seconds program [arguments...]\n");
        return 2;
    }
    const QRegularExpressionMatch area =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"))
            .match(QString::fromLatin1(argv[1]));
    if (!area.hasMatch())
        return 2;
    const int w = area.captured(1).toInt(), h = area.captured(2).toInt();
    const int x = area.captured(3).toInt(), y = area.captured(4).toInt();
    const double hold = atof(argv[2]);
    QStringList arguments;
    for (int i = 4; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto picture = [&] { return Mean_Brightness(screen->grabWindow(0, x, y, w, h).toImage()) > 0.08; };

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    program.start(QString::fromLocal8Bit(argv[3]), arguments);
    double first = -1.0;
    while (clock.elapsed() < 60000) {
        const double t = clock.nsecsElapsed() / 1e9;
        if (picture()) {
            first = t;
            break;
        }
        QThread::msleep(2);
    }
    // Once shown, the longest time the area is black again while the program prepares the file.
    double black_from = -1.0, longest_black = 0.0;
    while (first >= 0.0 && clock.elapsed() / 1000.0 < first + hold) {
        const double t = clock.nsecsElapsed() / 1e9;
        if (!picture()) {
            if (black_from < 0.0)
                black_from = t;
            longest_black = qMax(longest_black, t - black_from);
        } else {
            black_from = -1.0;
        }
        QThread::msleep(5);
    }
    const double rss = Rss_Mb(program.processId());
    program.terminate();
    if (!program.waitForFinished(3000))
        program.kill();
    program.waitForFinished(3000);
    if (first < 0.0)
        std::printf("first timeout black_after - rss %.0f\n", rss);
    else
        std::printf("first %.3f black_after %.3f rss %.0f\n", first, longest_black, rss);
    return 0;
}
