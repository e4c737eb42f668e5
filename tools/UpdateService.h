#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The demo's update service: answers the update-service protocol on 127.0.0.1 from a folder that
// holds the packs and their index ("index.txt"). The list names the updates meant for the
// request's interface identifiers that its update state does not name yet; every answer carries
// the digest of its body.
class UpdateService : public QObject {
    Q_OBJECT
public:
    // One update of the index: its list fields, the product it is meant for and the name and
    // version under which the install log records it.
    struct Update {
        QString id;
        QString name;
        QString info;
        QString readmeUrl;
        QString fileName;
        QString interfaceId;
        QString updname;
        QString version;
    };

    static constexpr quint16 kDemoPort = 47017;

    explicit UpdateService(const QString& folder, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at `port` (0: any free port); false with errorString when it cannot.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    // The list body for the request's interface identifiers (comma-separated) and update state.
    QString listFor(const QString& interfaces, const QString& updState) const;

    static QList<Update> readIndex(const QString& file);
    static bool writeIndex(const QString& file, const QList<Update>& updates);

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray digest;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    void read(QTcpSocket* socket);
    Answer answer(const QByteArray& target) const;
    QByteArray packFile(const Update& update) const;

    QString m_folder;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_input;
};
