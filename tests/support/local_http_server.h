// A small HTTP/1.1 server on 127.0.0.1 for the updater tests, running on a thread of
// its own so that blocking client calls on the test thread can talk to it. Optional
// TLS with a certificate the test supplies. Header-only so both test binaries use it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessory::test {

struct Route {
    enum class Mode {
        Normal,        // headers and the whole body
        Hang,          // read the request, never answer
        ResetMidBody,  // announce the whole body, send half, drop the connection
        StallMidBody,  // announce the whole body, send half, then go quiet
    };
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/octet-stream";
    bool content_length = true;  // without it the body ends when the connection closes
    qint64 announced_length = -1;  // a Content-Length other than the body's when 0 or more
    QByteArray location;         // a Location header when set
    Mode mode = Mode::Normal;
    int delay_ms = 0;            // before the answer starts
};

inline Route json_route(const QByteArray& body, int status = 200) {
    Route r;
    r.status = status;
    r.body = body;
    r.content_type = "application/json";
    return r;
}

inline Route redirect_route(const QByteArray& location, int status = 302) {
    Route r;
    r.status = status;
    r.location = location;
    return r;
}

class LocalHttpServer {
public:
    // With a configuration (local certificate and key) the server speaks HTTPS.
    // The test thread and the server thread share only what a std::mutex guards, and the
    // thread's start and join: ThreadSanitizer sees those, not Qt's own locks.
    explicit LocalHttpServer(std::optional<QSslConfiguration> tls = std::nullopt)
        : thread_([this, tls = std::move(tls)] { serve(tls); }) {
        std::unique_lock lock(mutex_);
        listening_changed_.wait(lock, [this] { return listening_; });
    }

    ~LocalHttpServer() {
        // QThread::quit is safe from any thread and ends the loop even before it starts.
        {
            std::lock_guard lock(mutex_);
            server_thread_->quit();
        }
        thread_.join();
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void set_route(const QString& path, const Route& route) {
        std::lock_guard lock(mutex_);
        routes_.insert(path, route);
    }

    quint16 port() const {
        std::lock_guard lock(mutex_);
        return port_;
    }

    QString url(const QString& path) const {
        std::lock_guard lock(mutex_);
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(tls_ ? "https" : "http")
            .arg(port_)
            .arg(path);
    }

    // Request targets in arrival order ("/path?query").
    QStringList requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The server's own thread (a std::thread, which Qt adopts): listens, answers until
    // quit(), then closes everything.
    void serve(const std::optional<QSslConfiguration>& tls) {
        QEventLoop loop;  // first: it gives the thread the dispatcher the sockets register with
        listen(tls);
        loop.exec();
        delete server_;
        server_ = nullptr;
    }

    void listen(const std::optional<QSslConfiguration>& tls) {
        if (tls) {
            auto* ssl = new QSslServer();
            ssl->setSslConfiguration(*tls);
            server_ = ssl;
        } else {
            server_ = new QTcpServer();
        }
        QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, server_, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) accept(s);
        });
        server_->listen(QHostAddress::LocalHost, 0);
        std::lock_guard lock(mutex_);
        port_ = server_->serverPort();
        tls_ = tls.has_value();
        server_thread_ = QThread::currentThread();
        listening_ = true;
        listening_changed_.notify_all();
    }

    void accept(QTcpSocket* socket) {
        socket->setParent(server_);
        struct Pending {
            QByteArray head;
            bool answered = false;
        };
        auto pending = std::make_shared<Pending>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            const QByteArray data = socket->readAll();
            if (pending->answered) return;  // one request per connection
            pending->head += data;
            if (!pending->head.contains("\r\n\r\n")) return;
            pending->answered = true;
            const QList<QByteArray> request_line =
                pending->head.left(pending->head.indexOf("\r\n")).split(' ');
            answer(socket, request_line.size() >= 2 ? QString::fromLatin1(request_line[1])
                                                    : QString());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void answer(QTcpSocket* socket, const QString& target) {
        Route route;
        {
            std::lock_guard lock(mutex_);
            requests_ << target;
            const QString path = target.left(target.indexOf('?') < 0 ? target.size()
                                                                      : target.indexOf('?'));
            if (routes_.contains(path)) {
                route = routes_.value(path);
            } else {
                route.status = 404;
                route.body = "not found";
            }
        }
        if (route.mode == Route::Mode::Hang) return;
        if (route.delay_ms > 0)
            QTimer::singleShot(route.delay_ms, socket, [socket, route] { send(socket, route); });
        else
            send(socket, route);
    }

    static void send(QTcpSocket* socket, const Route& route) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        head += "Content-Type: " + route.content_type + "\r\n";
        if (route.content_length)
            head += "Content-Length: " +
                    QByteArray::number(route.announced_length >= 0 ? route.announced_length
                                                                   : qint64(route.body.size())) +
                    "\r\n";
        if (!route.location.isEmpty()) head += "Location: " + route.location + "\r\n";
        head += "Connection: close\r\n\r\n";

        const bool partial = route.mode == Route::Mode::ResetMidBody ||
                             route.mode == Route::Mode::StallMidBody;
        socket->write(head);
        socket->write(partial ? route.body.left(route.body.size() / 2) : route.body);
        if (route.mode == Route::Mode::StallMidBody) return;
        if (route.mode == Route::Mode::ResetMidBody) {
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(2000)) {
            }
            socket->abort();
            return;
        }
        socket->disconnectFromHost();
    }

    QTcpServer* server_ = nullptr;  // the server thread's
    mutable std::mutex mutex_;
    std::condition_variable listening_changed_;
    bool listening_ = false;
    QThread* server_thread_ = nullptr;
    quint16 port_ = 0;
    bool tls_ = false;
    QHash<QString, Route> routes_;
    QStringList requests_;
    std::thread thread_;  // last: started once everything above exists
};

}  // namespace tessory::test
