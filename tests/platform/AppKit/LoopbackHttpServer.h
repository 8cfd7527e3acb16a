// A tiny HTTP server on 127.0.0.1 for URL loading tests. Each connection gets the canned answer
// of its request path; a path without one gets a 404. "hang" answers never (until shutdown).
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvtest {

// Serves canned raw answers over a loopback socket, with one thread accepting connections and one
// more thread for each accepted client. Tests register answers by path and build the address with
// url; a client thread reads the request head, looks up the path, sends the answer and closes. The
// answer map is shared under a mutex, and an atomic flag that the loops check ends the threads on
// destruction.
class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so test runs side by side do not collide;
        // getsockname then reads back the number that url needs.
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket listens and port_ is set.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        // The accepting thread is joined first: it is the one that appends to clients_, so the
        // loop below can walk the vector without a lock. Waits are 50 ms at most in poll, and 10
        // ms in a hanging answer.
        stop_ = true;
        thread_.join();
        for (auto& t : clients_)
            t.join();
        ::close(fd_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The whole raw answer (status line, headers and body) for a path.
    void answer(const std::string& path, std::string raw) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(raw);
    }
    static std::string ok(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve() {
        // Bounded: the tests make a handful of requests.
        for (int accepted = 0; accepted < 64 && !stop_;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Counted after a successful accept, so idle timeouts do not use up the limit.
            ++accepted;
            clients_.emplace_back([this, client] { handle(client); });
        }
    }
    void handle(int client) {
        std::string request;
        char buf[4096];
        // Reading ends at the blank line after the headers; a request body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        size_t sp = request.find(' ');
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so substr(4, 2) gives "/a". A query
        // string stays part of the path and of the key.
        std::string path = sp == std::string::npos
                               ? std::string()
                               : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        std::string raw;
        {
            // The answer is copied under the lock and sent after it is released, so a hanging
            // client does not block answer or other clients.
            std::lock_guard lock(mutex_);
            auto it = answers_.find(path);
            raw = it != answers_.end() ? it->second
                                       : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        if (raw == "hang") {
            while (!stop_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            ::send(client, raw.data(), raw.size(), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::map<std::string, std::string> answers_;
};

} // namespace orvtest
