// Time and peak memory per input size of readers of outside input, sizes doubling, so a
// reader that is not linear shows at once:
//   - a config.php line of N bytes full of comment openers, read and written back;
//   - a multi-line FTP proxy reply of N bytes, arriving 4 KB at a time;
//   - a data packet of N fields with one row;
//   - the shop's answer page with its form: one formatting element open around N bytes of
//     paragraphs (read), and N bytes of distinct formatting elements left open before as
//     many paragraphs (refused);
//   - a gateway query answer page of N bytes (rows of a number, a name and a long text) read
//     into its columns (the peak then is the page and its cells).
//
//   cmake --build build -j2 --target parser_bench && nice -n 10 build/bench/parsers/parser_bench

#include "core/DataPacket.h"
#include "ftp/FtpProxy.h"
#include "shopdb/ConfigPhp.h"
#include "shopdb/HtmlForm.h"
#include "shopdb/webproto.h"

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
    for (int fields = 4000; fields <= 64000; fields *= 2) {
        QByteArray packet = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        for (int i = 0; i < fields; ++i)
            packet += "<FIELD attrname=\"Feld" + QByteArray::number(i) + "\" fieldtype=\"i4\"/>";
        packet += "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW";
        for (int i = 0; i < fields; ++i)
            packet += " Feld" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
        packet += "/></ROWDATA></DATAPACKET>";
        QElapsedTimer timer;
        timer.start();
        DataPacketContent content;
        const bool read =
            ReadDataPacket(packet, &content, nullptr) && content.cells.size() == size_t(fields);
        report(read ? "data packet fields" : "data packet fields (WRONG)", packet.size(),
               timer.elapsed());
    }
    const QByteArray form = "<form name=\"form1\"><input name=\"a\" value=\"1\"></form>";
    for (qsizetype size = 256 * 1024; size <= 4 * 1024 * 1024; size *= 2) {
        const QByteArray paragraph = "<p>Text <i>kursiv</i>";
        const QByteArray page = "<b>" + paragraph.repeated(size / paragraph.size()) + form;
        QElapsedTimer timer;
        timer.start();
        const bool read = FindHtmlForm(page, QStringLiteral("form1")).has_value();
        report(read ? "answer page" : "answer page (NOT READ)", page.size(), timer.elapsed());
    }
    for (qsizetype size = 32 * 1024; size <= 512 * 1024; size *= 2) {
        QByteArray page;
        for (int i = 0; page.size() < size / 2; ++i)
            page += "<b id=" + QByteArray::number(i) + ">";
        page += QByteArray("<p>x").repeated(size / 8) + form;
        QElapsedTimer timer;
        timer.start();
        QString why;
        const bool refused =
            !FindHtmlForm(page, QStringLiteral("form1"), &why).has_value() && !why.isEmpty();
        report(refused ? "open formatting" : "open formatting (READ)", page.size(),
               timer.elapsed());
    }
    for (qsizetype size = 8 * 1024 * 1024; size <= 128 * 1024 * 1024; size *= 2) {
        QByteArray page = "<html><body>+++datatype+++<br>\n###nr:int+11#<br>\n"
                          "###name:string+40#<br>\n###text:blob+65535#<br>\n";
        page.reserve(size + 1024);
        const QByteArray text = QByteArray("Beschreibung ").repeated(60);
        int expected = 0;
        while (page.size() < size) {
            const QByteArray n = QByteArray::number(++expected);
            page += "+++newline+++<br>\n###nr:" + n + "#<br>\n###name:Artikel " + n +
                    "#<br>\n###text:" + text + "#<br>\n";
        }
        page += "</body></html>\n";
        QElapsedTimer timer;
        timer.start();
        GatewayResult result;
        int rows = 0;
        const bool right = ParseQueryPage(page, result, rows) == 0 && rows == expected;
        report(right ? "gateway answer" : "gateway answer (WRONG)", page.size(), timer.elapsed());
    }
    return 0;
}
