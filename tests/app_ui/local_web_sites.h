// Web sites on the loopback interface for the tests of the URL fetcher and the update check:
// a folder served by Python's http.server, and a stub that answers each path with the bytes
// a test gives it (or with silence) and records the requests it sees.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelvor::test {

// Handles events (blocking while none arrive) until `done` holds, then releases what was
// given to deleteLater; gives up after `limit_ms`, which only a fault makes it reach.
inline bool RunEventsUntil(const std::function<bool()>& done, int limit_ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake; // ends the last wait at the limit
    wake.setSingleShot(true);
    wake.start(limit_ms);
    while (!done() && clock.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
}

// Python's http.server over a folder, on a free port of 127.0.0.1.
class FolderWebSite {
public:
    explicit FolderWebSite(const std::filesystem::path& folder) {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                  "--directory", QString::fromStdString(folder.string())});
        // The server prints its port once it listens.
        while (port_.empty() && server_.waitForReadyRead(15000)) {
            output_ += server_.readAllStandardOutput().toStdString();
            const std::size_t at = output_.find(" port ");
            if (at == std::string::npos) continue;
            const std::size_t end = output_.find_first_not_of("0123456789", at + 6);
            if (end != std::string::npos) port_ = output_.substr(at + 6, end - at - 6);
        }
        EXPECT_FALSE(port_.empty()) << "python3 -m http.server did not start: " << output_;
    }
    ~FolderWebSite() {
        server_.kill();
        server_.waitForFinished();
    }
    std::string Address() const { return "http://127.0.0.1:" + port_; }

private:
    QProcess server_;
    std::string output_;
    std::string port_;
};

// A stub site: each path answers with its raw response, or stays silent; anything else is
// a 404 page. Requests are answered on the event loop of the test.
class StubWebSite {
public:
    static constexpr const char* kSilence = "";

    StubWebSite() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    }
    std::string Address() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort());
    }
    void Answer(const std::string& path, std::string response) {
        routes_[path] = std::move(response);
    }
    // The request lines seen ("GET /path?query HTTP/1.1").
    const std::vector<std::string>& Requests() const { return requests_; }

    static std::string Reply(const std::string& status, const std::string& body,
                             const std::string& fields = {}) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + fields + "\r\n" + body;
    }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* received = new std::string;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, received] {
                delete received;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                *received += socket->readAll().toStdString();
                const std::size_t end = received->find("\r\n\r\n");
                if (end == std::string::npos) return;
                const std::string line = received->substr(0, received->find("\r\n"));
                received->erase(0, end + 4);
                Respond(*socket, line);
            });
        }
    }
    void Respond(QTcpSocket& socket, const std::string& line) {
        requests_.push_back(line);
        const std::size_t start = line.find(' ') + 1;
        const std::string target = line.substr(start, line.find(' ', start) - start);
        const std::string path = target.substr(0, target.find('?'));
        const auto route = routes_.find(path);
        const std::string response =
            route != routes_.end() ? route->second : Reply("404 Not Found", "<html>missing</html>");
        if (response == kSilence) return;
        const bool head = line.starts_with("HEAD ");
        socket.write(head ? response.substr(0, response.find("\r\n\r\n") + 4).c_str()
                          : response.c_str(),
                     head ? static_cast<qint64>(response.find("\r\n\r\n") + 4)
                          : static_cast<qint64>(response.size()));
        socket.disconnectFromHost();
    }

    QTcpServer server_;
    std::map<std::string, std::string> routes_;
    std::vector<std::string> requests_;
};

// An address where nothing listens: connections to it are refused.
inline std::string RefusingAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace pelvor::test
