/*
 * Checks web loading at two levels. The fixture tests call the curl client directly, which returns
 * its result from load(), and a loopback server supplies the answer scripted for each path. The
 * session test goes through dataTask, first with a scripted client and then with the real one, and
 * checks that completions arrive through the main run loop and not inside the call. No outside
 * network is needed.
 */
#include <AppKit/RunLoop.h>
#include <AppKit/URLSession.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "LoopbackHttpServer.h"

namespace {

using orvtest::LoopbackHttpServer;

std::string text(const plat::URLResult& r) {
    return std::string(r.data.begin(), r.data.end());
}

struct CurlClientTest : ::testing::Test {
    void SetUp() override {
        // The loopback server must be reached directly, whatever proxy the machine has.
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
    }
    LoopbackHttpServer server;
    // The body limit is 1000 bytes, small enough for a test to land exactly on it and one byte
    // past it.
    plat::CurlURLClient client{1000};

    plat::URLResult get(const std::string& path, double timeout = 15) {
        return client.load({server.url(path), timeout, true});
    }
};

// ok() means that an answer arrived, not that the server was content: the 404 below is ok() too
// and keeps its body, so a caller has to look at statusCode as well.
TEST_F(CurlClientTest, LoadsTheBodyWhateverTheStatus) {
    server.answer("/version.json", LoopbackHttpServer::ok(R"({"version":"1.0.3"})"));
    plat::URLResult r = get("/version.json");
    EXPECT_TRUE(r.ok()) << r.errorMessage;
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(text(r), R"({"version":"1.0.3"})");

    server.answer("/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
    r = get("/missing");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.statusCode, 404);
    EXPECT_EQ(text(r), "nope");
}

TEST_F(CurlClientTest, RefusesEveryOtherScheme) {
    // Text with no scheme and an empty address are refused with the same error as a foreign
    // scheme.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                            "dict://127.0.0.1/", "version.json", ""}) {
        plat::URLResult r = client.load({url, 15, true});
        EXPECT_EQ(r.error, plat::URLError::UnsupportedURL) << url;
        EXPECT_TRUE(r.data.empty());
    }
    // The scheme is compared without regard to case.
    EXPECT_TRUE(plat::isWebURL("HTTPS://example.invalid/"));

    // Nor may a redirect lead off the web.
    server.answer(
        "/redirect",
        "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    // The first address is a plain web address, so the refusal has to come from checking the
    // redirect's target.
    plat::URLResult r = get("/redirect");
    EXPECT_EQ(r.error, plat::URLError::UnsupportedURL) << r.errorMessage;
    EXPECT_TRUE(r.data.empty());
}

TEST_F(CurlClientTest, CapsTheBodySize) {
    // The limit is inclusive: 1000 bytes pass and 1001 fail.
    server.answer("/exact", LoopbackHttpServer::ok(std::string(1000, 'a')));
    server.answer("/announced", LoopbackHttpServer::ok(std::string(1001, 'a')));
    // Without a length the limit must still hold while the body streams in.
    server.answer("/streamed",
                  "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'a'));
    EXPECT_TRUE(get("/exact").ok());
    for (const char* path : {"/announced", "/streamed"}) {
        plat::URLResult r = get(path);
        EXPECT_EQ(r.error, plat::URLError::BodyTooLarge) << path << ": " << r.errorMessage;
        // Bytes that came in before the limit was hit are not handed over as a partial body.
        EXPECT_TRUE(r.data.empty());
    }
}

TEST_F(CurlClientTest, TimesOut) {
    server.answer("/slow", "hang");
    auto start = std::chrono::steady_clock::now();
    plat::URLResult r = get("/slow", 0.3);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.error, plat::URLError::TimedOut) << r.errorMessage;
    // The bound is loose enough for a slow machine, yet well under the 15 s default, so it shows
    // that the 0.3 s timeout was used.
    EXPECT_LT(elapsed, 5.0);
}

// Runs the main run loop until done() or a few seconds have passed.
template <typename Pred> bool runUntil(Pred done) {
    // At most 200 slices of 0.025 s, about 5 s in all. The condition is tested before each slice,
    // so the wait ends soon after the result arrives.
    for (int i = 0; i < 200 && !done(); ++i)
        plat::RunLoop::main().runFor(0.025);
    return done();
}

TEST(URLSession, AnswersArriveOnTheMainRunLoop) {
    auto scripted = std::make_shared<plat::ScriptedURLClient>();
    // Only this address has an answer; the other https request below ends in Failed.
    scripted->respond("https://example.invalid/version.json", R"({"version":"2.0"})");
    plat::URLSession& session = plat::URLSession::shared();
    // The shared session outlives this test, so the scripted client is replaced again further
    // down.
    session.setClient(scripted);

    std::vector<plat::URLResult> results;
    auto keep = [&](const plat::URLResult& r) { results.push_back(r); };
    session.dataTask({"https://example.invalid/version.json", 15, true}, keep);
    session.dataTask({"https://example.invalid/other", 15, true}, keep);
    session.dataTask({"ftp://example.invalid/version.json", 15, true}, keep);
    EXPECT_TRUE(results.empty()) << "completions never run inside dataTask";
    // One drain delivers all three completions in the order of the requests, the refused one
    // included.
    plat::RunLoop::main().drain();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(text(results[0]), R"({"version":"2.0"})");
    EXPECT_EQ(results[1].error, plat::URLError::Failed);
    EXPECT_EQ(results[2].error, plat::URLError::UnsupportedURL);

    // The refused address never reached the client.
    auto requests = scripted->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_DOUBLE_EQ(requests[0].timeoutInterval, 15);
    EXPECT_TRUE(requests[0].ignoreLocalCache);

    // The real client works from its thread and hands over the same way.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    LoopbackHttpServer server;
    server.answer("/v", LoopbackHttpServer::ok("real"));
    // Null puts the session back on its real client.
    session.setClient(nullptr);
    results.clear();
    session.dataTask({server.url("/v"), 15, true}, keep);
    // A single drain would not do here, since the answer comes from another thread at an unknown
    // moment.
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    EXPECT_EQ(text(results[0]), "real");
}

} // namespace
