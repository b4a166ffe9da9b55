// Time and peak memory per input size of two readers of outside input, sizes doubling, so a
// reader that is not linear shows at once:
//   - a config.php line of N bytes full of comment openers, read and written back;
//   - a multi-line FTP proxy reply of N bytes, arriving 4 KB at a time.
//
//   cmake --build build -j2 --target parser_bench && nice -n 10 build/bench/parsers/parser_bench

#include "ftp/FtpProxy.h"
#include "shopdb/ConfigPhp.h"

#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void report(const char* what, qsizetype bytes, qint64 ms) {
    std::printf("%-28s %9lld KB %8lld ms   peak %7.1f MiB\n", what, qint64(bytes / 1024), ms,
                peakMiB());
}

} // namespace

int main() {
    for (qsizetype size = 60 * 1024; size <= 960 * 1024; size *= 2) {
        const QString line = QStringLiteral("$lang = \"") + QString(size / 2, u'x') +
                             QStringLiteral("\"; //") + QStringLiteral("/* ").repeated(size / 6);
        const QString text = QStringLiteral("<?php\n") + line + QStringLiteral("\n") +
                             QStringLiteral("/* */ ").repeated(size / 6) + QStringLiteral("\n?>\n");
        QElapsedTimer timer;
        timer.start();
        ConfigPhpFile file;
        file.parse(text);
        const bool same = file.text() == text;
        report(same ? "config.php line" : "config.php line (DIFFERS)", text.size(),
               timer.elapsed());
    }
    for (qsizetype size = 512 * 1024; size <= 8 * 1024 * 1024; size *= 2) {
        QByteArray reply = "220-Anfang\r\n";
        while (reply.size() < size)
            reply += "220-eine Zeile der Begrüßung des Proxys\r\n";
        reply += "220 Ende\r\n";
        QElapsedTimer timer;
        timer.start();
        FtpReplyReader reader;
        qsizetype replies = 0;
        for (qsizetype at = 0; at < reply.size(); at += 4096) {
            reader.append(reply.constData() + at, qMin<qsizetype>(4096, reply.size() - at));
            replies += reader.take().size();
        }
        report(replies == 1 ? "FTP proxy reply" : "FTP proxy reply (WRONG)", reply.size(),
               timer.elapsed());
    }
    return 0;
}
