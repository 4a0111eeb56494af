#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace quillon {

// A script bank on this machine: serves a folder of static pages over HTTP on 127.0.0.1 only, for
// trying Quillon's Transfer window and for its tests. Addresses ending in ".php" are answered with
// the ".html" page of the same name, or with "<name>-<robot_id>.html" when the query names a robot
// that has one. Scripts (".rsm") are offered as downloads, under the name given by the query's
// "name" when there is one. An upload ("add_script.php", posted) is answered with what arrived and
// kept in memory only.
class TScriptBankServer : public QObject {
    Q_OBJECT

public:
    explicit TScriptBankServer(QString siteFolder, QObject* parent = nullptr);

    // 0 picks a free port. False when the port cannot be had.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/".
    QString rootAddress() const;

    // The request lines ("GET /x HTTP/1.1") received so far.
    const QStringList& requests() const { return requests_; }
    // The uploads received so far, as their form fields' text.
    const QList<QByteArray>& uploads() const { return uploads_; }

private:
    void serve(QTcpSocket* socket);
    QByteArray answer(const QByteArray& method, const QByteArray& target, const QByteArray& body);

    QString siteFolder_;
    QTcpServer* server_;
    QStringList requests_;
    QList<QByteArray> uploads_;
};

} // namespace quillon
