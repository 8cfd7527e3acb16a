/*
 * Checks an address, picks a client and brings the answer back to the main run loop. dataTask
 * wraps the completion in a function that posts to the loop, so a client may answer on whichever
 * thread it likes, and a rejected address is reported by the same route. The mutexes cover only
 * the shared members and are released before a client or a completion is called.
 */
#include "AppKit/URLSession.h"

#include <cctype>

#include "AppKit/RunLoop.h"

namespace plat {

bool isWebURL(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        size_t n = std::char_traits<char>::length(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

void ScriptedURLClient::respond(const std::string& url, URLResult result) {
    std::lock_guard lock(mutex_);
    answers_[url] = std::move(result);
}

void ScriptedURLClient::respond(const std::string& url, const std::string& body) {
    respond(url, URLResult{URLError::None, {}, 200, {body.begin(), body.end()}});
}

void ScriptedURLClient::setFallback(URLResult result) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(result);
}

std::vector<URLRequest> ScriptedURLClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedURLClient::start(const URLRequest& request, Completion done) {
    URLResult answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        auto it = answers_.find(request.url);
        answer = it != answers_.end() ? it->second : fallback_;
    }
    // Called with the mutex free, so done may call respond or start again without deadlock.
    done(std::move(answer));
}

URLSession& URLSession::shared() {
    static URLSession* session = new URLSession;
    return *session;
}

void URLSession::dataTask(const URLRequest& request, Completion completion) {
    if (!completion) return;
    auto deliver = [completion = std::move(completion)](URLResult result) {
        RunLoop::main().post([completion, result = std::move(result)] { completion(result); });
    };
    if (!isWebURL(request.url)) {
        deliver(URLResult{
            URLError::UnsupportedURL, "only http and https addresses can be loaded", 0, {}});
        return;
    }
    std::shared_ptr<URLClient> client;
    {
        std::lock_guard lock(mutex_);
        if (!client_) client_ = std::make_shared<CurlURLClient>();
        // This copy keeps the client alive through start even if setClient replaces it on another
        // thread meanwhile.
        client = client_;
    }
    client->start(request, std::move(deliver));
}

void URLSession::setClient(std::shared_ptr<URLClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

} // namespace plat
