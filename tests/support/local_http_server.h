// An HTTP server on 127.0.0.1 for a test case: the case adds its handlers
// to server() and starts it; it stops when the case ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace velmora::testing {

class LocalHttpServer {
public:
    LocalHttpServer() = default;
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer() {
        if (!serving_.joinable()) return;
        server_.stop();
        serving_.join();
    }

    httplib::Server& server() { return server_; }
    // Binds a free port and serves on it; returns once it answers.
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread serving_;
    int port_ = 0;
};

}  // namespace velmora::testing
