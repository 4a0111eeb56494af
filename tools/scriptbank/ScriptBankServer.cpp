/*
 * Serves a folder of static pages over HTTP/1.0 on the loopback address, answering one request per
 * connection. The constructor hooks each accepted socket's readyRead to serve. serve buffers bytes
 * on the socket until the headers and the declared body have arrived, records the request line,
 * writes the reply from answer and closes. answer maps the target to a file inside the canonical
 * site folder, turns ".php" addresses into ".html" pages, keeps add_script.php posts in memory,
 * and marks ".rsm" files as downloads.
 */
#include "ScriptBankServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace quillon {

namespace {

// A request larger than this is not one of ours.
constexpr qsizetype kMaximumRequestBytes = 1024 * 1024;

// extraHeaders must already end in "\r\n", because it goes just before the blank line that ends
// the headers.
QByteArray response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                    const QByteArray& extraHeaders = {}) {
    return "HTTP/1.0 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\n" +
           extraHeaders + "\r\n" + body;
}

// Only the title is escaped, so content must already be valid HTML.
QByteArray page(const QString& title, const QString& content) {
    return QString("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
                   "<link rel=\"stylesheet\" href=\"/style.css\"></head><body><div class=\"top\"><a "
                   "href=\"/index.html\">Quillon script bank</a></div><div "
                   "class=\"box\">%2</div></body></html>\n")
        .arg(title.toHtmlEscaped(), content)
        .toUtf8();
}

QByteArray notFound() {
    return response(404, "Not Found", "text/html; charset=utf-8",
                    page("Not found", "<h1>Not found</h1><p>This bank has no such page.</p>"));
}

// The type is chosen by suffix alone, so ".rsm" and unknown files are sent as
// application/octet-stream.
QByteArray contentType(const QString& fileName) {
    if (fileName.endsWith(".html")) {
        return "text/html; charset=utf-8";
    }
    if (fileName.endsWith(".css")) {
        return "text/css";
    }
    return "application/octet-stream";
}

} // namespace

TScriptBankServer::TScriptBankServer(QString siteFolder, QObject* parent)
    : QObject(parent), siteFolder_(QDir(siteFolder).canonicalPath()), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several queued sockets, so all of them are
        // drained here.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // Each socket frees itself once the peer or disconnectFromHost closes it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TScriptBankServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 TScriptBankServer::port() const {
    return server_->serverPort();
}

QString TScriptBankServer::rootAddress() const {
    return QString("http://127.0.0.1:%1/").arg(port());
}

void TScriptBankServer::serve(QTcpSocket* socket) {
    // readyRead can deliver a request in pieces, so the bytes received so far are kept in the
    // socket's dynamic property "request" and grown on each call.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > kMaximumRequestBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("request", request);
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    // Until the blank line ending the headers arrives, this waits for more data.
    if (headerEnd < 0) {
        return;
    }
    const QList<QByteArray> lines = request.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        // "content-length:" is 15 characters, so mid(15) is its value. Without that header the
        // length stays 0, and if the header repeats, the last one counts.
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    const QByteArray body = request.mid(headerEnd + 4);
    // Waits until the whole declared body is present.
    if (body.size() < length) {
        return;
    }
    // Lines were split on '\n' only, so trimming removes the trailing '\r'.
    const QByteArray requestLine = lines.front().trimmed();
    requests_.append(QString::fromLatin1(requestLine));
    const QList<QByteArray> parts = requestLine.split(' ');
    // Only the declared body length is passed on. A request line with fewer than two
    // space-separated parts gets a 400.
    socket->write(parts.size() >= 2 ? answer(parts[0], parts[1], body.left(length))
                                    : response(400, "Bad Request", "text/plain", "Bad request\n"));
    socket->disconnectFromHost();
}

QByteArray TScriptBankServer::answer(const QByteArray& method, const QByteArray& target,
                                     const QByteArray& body) {
    const QUrl url(QString::fromLatin1(target));
    const QUrlQuery query(url);
    // cleanPath folds "." and ".." segments, so "/a/../b" becomes "/b". A ".." that remains, as in
    // "/../x", or a relative path is refused.
    QString path = QDir::cleanPath(url.path());
    if (path.contains("..") || !path.startsWith('/')) {
        return notFound();
    }
    if (path == "/") {
        path = "/index.html";
    }
    if (method == "POST" && path.endsWith("/add_script.php")) {
        uploads_.append(body);
        // QUrlQuery does not read '+' as a space, so the body is changed first: "title=My+Run"
        // gives "My Run".
        const QUrlQuery form(QString::fromUtf8(body).replace('+', ' '));
        const QString script = form.queryItemValue("script", QUrl::FullyDecoded);
        const QString robot = form.queryItemValue("robot_id", QUrl::FullyDecoded);
        const QString title = form.queryItemValue("title", QUrl::FullyDecoded);
        return response(200, "OK", "text/html; charset=utf-8",
                        page("Zentrove : Script Received",
                             QString("<h1>Thank you!</h1><p>The script <b>%1</b> for %2 arrived with %3 "
                                     "lines. This local bank keeps it only while it runs.</p>")
                                 .arg(title.toHtmlEscaped(), robot.toHtmlEscaped())
                                 .arg(script.split('\n', Qt::SkipEmptyParts).size())));
    }
    if (method != "GET") {
        return response(405, "Method Not Allowed", "text/plain", "Not allowed\n");
    }
    // "/list.php?robot_id=r2" serves "/list-r2.html" if that file exists and "/list.html"
    // otherwise.
    if (path.endsWith(".php")) {
        path.chop(4);
        const QString robot = query.queryItemValue("robot_id");
        const QString forRobot = path + "-" + robot + ".html";
        path = !robot.isEmpty() && !robot.contains('/') && QFileInfo(siteFolder_ + forRobot).isFile()
                   ? forRobot
                   : path + ".html";
    }
    const QFileInfo file(siteFolder_ + path);
    // The canonical path must lie inside the site folder, so links that lead out are refused. The
    // trailing "/" keeps a sibling folder such as "site2" from matching "site".
    if (!file.isFile() || !file.canonicalFilePath().startsWith(siteFolder_ + "/")) {
        return notFound();
    }
    QFile content(file.canonicalFilePath());
    if (!content.open(QIODevice::ReadOnly)) {
        return notFound();
    }
    QByteArray extraHeaders;
    if (path.endsWith(".rsm")) {
        QString name =
            query.hasQueryItem("name") ? query.queryItemValue("name", QUrl::FullyDecoded) : file.fileName();
        // Removing quotes and line breaks keeps the name from ending the quoted value or starting
        // another header line.
        name.remove('"').remove('\r').remove('\n');
        extraHeaders = "Content-Disposition: attachment; filename=\"" + name.toUtf8() + "\"\r\n";
    }
    return response(200, "OK", contentType(path), content.readAll(), extraHeaders);
}

} // namespace quillon
