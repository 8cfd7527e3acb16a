// URL loading: HTTP(S) GET requests answered on the main run loop.
//
// The session hands each request to its client. The real client (CurlURLClient) loads with
// libcurl on a worker thread; tests install a ScriptedURLClient. Whatever the client, the
// completion handler runs later on the main run loop, never inside dataTask.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

struct URLRequest {
    std::string url;
    double timeoutInterval = 60.0; // seconds for the whole exchange
    // Never answer from a local cache. Nothing is cached by this loader, so it is always so.
    bool ignoreLocalCache = true;
};

enum class URLError {
    None,
    UnsupportedURL, // not an http or https address (also for a redirect elsewhere)
    TimedOut,
    BodyTooLarge, // the answer exceeded the client's body limit
    Cancelled,    // the client shut down before the answer came
    Failed,       // any other transport failure (no host, refused, TLS, ...)
};

struct URLResult {
    URLError error = URLError::None;
    std::string errorMessage;
    long statusCode = 0; // HTTP status; 0 when no response arrived
    std::vector<uint8_t> data;

    bool ok() const { return error == URLError::None; }
};

// True for an absolute http:// or https:// address (scheme compared without case).
bool isWebURL(const std::string& url);

class URLClient {
public:
    using Completion = std::function<void(URLResult)>;
    virtual ~URLClient() = default;
    // Starts loading. `done` is called exactly once, on any thread.
    virtual void start(const URLRequest& request, Completion done) = 0;
};

// libcurl on one worker thread per request: http and https only (redirects included), the
// request's timeout, no cache, and an answer body of at most maxBodyBytes.
class CurlURLClient : public URLClient {
public:
    static constexpr size_t kDefaultMaxBodyBytes = 4u << 20;

    explicit CurlURLClient(size_t maxBodyBytes = kDefaultMaxBodyBytes);
    // Cancels transfers still running and waits for their threads.
    ~CurlURLClient() override;

    void start(const URLRequest& request, Completion done) override;

    // The blocking transfer the worker threads run; usable directly.
    URLResult load(const URLRequest& request) const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reapFinished();

    size_t maxBodyBytes_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

// Answers from a script, at once and on the calling thread; records every request.
class ScriptedURLClient : public URLClient {
public:
    // The answer for a URL (used for every request of it).
    void respond(const std::string& url, URLResult result);
    // Shorthand: status 200 with this body.
    void respond(const std::string& url, const std::string& body);
    // The answer for URLs without their own; by default a Failed error.
    void setFallback(URLResult result);

    std::vector<URLRequest> requests() const;

    void start(const URLRequest& request, Completion done) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, URLResult> answers_;
    URLResult fallback_{URLError::Failed, "no scripted answer", 0, {}};
    std::vector<URLRequest> requests_;
};

class URLSession {
public:
    using Completion = std::function<void(const URLResult&)>;

    static URLSession& shared();

    // Starts loading the request. A non-web address fails with UnsupportedURL without
    // reaching the client. The completion runs on the main run loop.
    void dataTask(const URLRequest& request, Completion completion);

    // Replaces the client; nullptr restores a CurlURLClient.
    void setClient(std::shared_ptr<URLClient> client);

private:
    std::mutex mutex_;
    std::shared_ptr<URLClient> client_;
};

} // namespace plat
