/*
 * Runs each web request on its own thread with a blocking libcurl transfer and passes the result
 * to the completion on that same thread. start() first joins workers that have finished, then adds
 * a new one to the list guarded by the mutex. While a transfer runs, libcurl calls back to store
 * the body and to ask whether the client is being destroyed. The destructor sets that stop flag
 * and joins the remaining workers, so the client outlives the threads that use it.
 */
#include "AppKit/URLSession.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>

namespace plat {
namespace {

std::once_flag gCurlInit;

struct Transfer {
    std::vector<uint8_t>* body;
    size_t limit;
    bool tooLarge = false;
    const std::atomic<bool>* stopping;
};

// Enforces the limit while data arrives, which also covers answers that announce no length. With a
// limit of 100 and 90 bytes stored, a block of 20 is refused whole.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body->size() + n > t->limit) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->body->insert(t->body->end(), data, data + n);
    return n;
}

// A nonzero return makes curl_easy_perform() end with CURLE_ABORTED_BY_CALLBACK, which load()
// reports as Cancelled.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->stopping->load() ? 1 : 0;
}

} // namespace

CurlURLClient::CurlURLClient(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlURLClient::~CurlURLClient() {
    stopping_ = true;
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // The list is emptied under the lock but joined outside it, so a worker that needs the
        // mutex is not blocked by the thread waiting for it.
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        if (w.thread.joinable()) w.thread.join();
}

void CurlURLClient::reapFinished() {
    std::vector<Worker> done;
    {
        std::lock_guard lock(mutex_);
        // Running workers move to the front, so everything from split onward has set its flag and
        // can be joined with almost no wait.
        auto split = std::stable_partition(workers_.begin(), workers_.end(),
                                           [](const Worker& w) { return !w.finished->load(); });
        std::move(split, workers_.end(), std::back_inserter(done));
        workers_.erase(split, workers_.end());
    }
    for (Worker& w : done)
        w.thread.join();
}

void CurlURLClient::start(const URLRequest& request, Completion done) {
    reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    workers_.push_back({std::thread([this, request, done = std::move(done), finished] {
                            done(load(request));
                            // Set only after the completion returns, so a completion that calls
                            // start() does not make its own thread join itself.
                            finished->store(true);
                        }),
                        finished});
}

URLResult CurlURLClient::load(const URLRequest& request) const {
    URLResult result;
    if (!isWebURL(request.url)) {
        result.error = URLError::UnsupportedURL;
        result.errorMessage = "only http and https addresses can be loaded";
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = URLError::Failed;
        result.errorMessage = "cannot start a transfer";
        return result;
    }
    Transfer transfer{&result.data, maxBodyBytes_, false, &stopping_};
    // Rounding up keeps a tiny timeout from becoming 0, which libcurl takes as no limit: 0.0004 s
    // becomes 1 ms. The cap of 1e6 s gives 1e9 ms, which fits a 32-bit long.
    long timeoutMs =
        request.timeoutInterval > 0
            ? static_cast<long>(std::ceil(std::min(request.timeoutInterval, 1e6) * 1000))
            : 0;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; without this line onProgress would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "QUORVEL");

    CURLcode rc = curl_easy_perform(curl);
    // Must come before the cleanup, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.statusCode);
    curl_easy_cleanup(curl);

    // An HTTP status such as 404 still counts as a completed transfer and keeps its body.
    if (rc == CURLE_OK) return result;
    result.data.clear();
    // tooLarge is tested first because a refused block reaches here as a general write error.
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        result.error = URLError::BodyTooLarge;
        result.errorMessage =
            "the answer is larger than " + std::to_string(maxBodyBytes_) + " bytes";
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        result.error = URLError::TimedOut;
        result.errorMessage = "the request timed out";
    } else if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
        result.error = URLError::UnsupportedURL;
        result.errorMessage = "only http and https addresses can be loaded";
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        result.error = URLError::Cancelled;
        result.errorMessage = "the request was cancelled";
    } else {
        result.error = URLError::Failed;
        result.errorMessage = curl_easy_strerror(rc);
    }
    return result;
}

} // namespace plat
