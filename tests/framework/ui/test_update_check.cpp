// The update check: the stored answer and its 12-hour cache, the ORV_UPDATE_URL override, the
// version comparison, refusal of malformed documents and the download page address. Requests go
// to a scripted client and time comes from a virtual clock, except for one fetch from a real
// HTTP server on 127.0.0.1.
#include "framework/ui/CFText.h"
#include "framework/ui/UpdateCheck.h"
#include "framework/ui/UpdateCheckTesting.h"
#include "framework/ui/UpdateDocument.h"

#include "platform/AppKit/LoopbackHttpServer.h"
#include "platform/AppKit/TempHome.h"

#include <AppKit/Clock.h>
#include <AppKit/RunLoop.h>
#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace update = orv::ui::update;

namespace {

constexpr double kNow = 800000000; // virtual seconds since 1 January 2001
constexpr double kDay = 86400;

plat::UserDefaults& defaults() {
    return plat::UserDefaults::standard();
}

// Gives a test its own home folder, virtual clock and scripted client, and hooks the clock and
// client into process-wide state that outlives the fixture. Because home is declared first, it is
// destroyed last.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Clears what the process or an earlier test may have left: an inherited address override, the
    // once-per-process mark and work waiting on the main run loop. The time source captures this,
    // so TearDown has to remove it before the fixture dies.
    void SetUp() override {
        ::unsetenv("ORV_UPDATE_URL");
        update::setProduct("THRUSTA", "1.0.3");
        update::resetStartedForTesting();
        update::setTimeSourceForTesting([this] { return clock.now(); });
        plat::URLSession::shared().setClient(client);
        plat::RunLoop::main().drain();
    }
    void TearDown() override {
        // Pending work runs while the scripted client and virtual clock are still in place; only
        // then are they unhooked.
        plat::RunLoop::main().drain();
        plat::URLSession::shared().setClient(nullptr);
        update::setTimeSourceForTesting(nullptr);
        ::unsetenv("ORV_UPDATE_URL");
    }

    // One check as the first panel of a process makes it, `later` seconds on; the answer is
    // delivered.
    void checkNow(double later = 0) {
        clock.advance(later);
        // Without this reset, check() would fetch nothing after the first call in the process. The
        // drain then delivers the answer, so callers can look at the stored values straight away.
        update::resetStartedForTesting();
        update::check();
        plat::RunLoop::main().drain();
    }
    std::size_t requestCount() const { return client->requests().size(); }

    // Stores a previous answer with plug-in versions, checked `age` seconds ago.
    void storeCachedAnswer(double age) {
        // The plugins dictionary is present though empty, because an answer stored without one
        // does not spare the next fetch. This check may itself be spared by an earlier answer, so
        // callers read requestCount() afterwards. Overwriting the timestamp sets the age; a
        // negative age puts the check in the future.
        client->respond(update::kDocumentURL, R"({"version":"1.0.3","plugins":{}})");
        checkNow();
        defaults().setDouble(update::kCheckedAtKey, clock.now() - age);
    }

    orvtest::TempHome home;
    plat::VirtualClock clock{kNow};
    std::shared_ptr<plat::ScriptedURLClient> client = std::make_shared<plat::ScriptedURLClient>();
};

// Newer is strict, and missing components count as zero, so neither of 1.1 and 1.1.0 is newer than
// the other. Components are compared from the left: 2 beats 1.9.9, and even a huge second
// component does not lift 1 above 2.
TEST(UpdateVersions, ComparesComponentsAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // The large numbers bracket 2^64 - 1 = 18446744073709551615, where a component saturates: the
    // long row of nines beats the value just below and only ties with the ceiling.
    const Case cases[] = {
        {"1.0.10", "1.0.9", true},
        {"2", "1.9.9", true},
        {"1.1", "1.1.0", false},
        {"1.1.0", "1.1", false},
        {"1.0.2", "1.0.2", false},
        {"1.0.2", "1.0.3", false},
        {"1.0.3b", "1.0.3", false}, // a component counts by its leading digits
        {"1.x", "1.0", false},
        {"1.0.0.1", "1", true},
        {"", "0", false},
        // Components too large for any integer saturate instead of wrapping round.
        {"99999999999999999999999999", "18446744073709551614", true},
        {"99999999999999999999999999", "18446744073709551615", false},
        {"1.99999999999999999999999999", "2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(UpdateVersions, VersionTextIsDigitsAndDotsUpTo16Characters) {
    EXPECT_TRUE(update::isVersionText("1.0.3"));
    EXPECT_TRUE(update::isVersionText("1234567890.12345")); // 16
    EXPECT_FALSE(update::isVersionText("1234567890.123456"));
    EXPECT_FALSE(update::isVersionText(""));
    EXPECT_FALSE(update::isVersionText("1.0.3-beta"));
    EXPECT_FALSE(update::isVersionText(" 1.0"));
}

// The suite version is 1.2.0, but the dictionary's own entry for THRUSTA decides, so available()
// says 1.0.4. The generation is compared by its increase, not its value, since the counter is not
// reset between tests. The stored time is exactly kNow because the clock has not moved.
TEST_F(UpdateCheckTest, StoresTheDocumentAndBumpsTheGeneration) {
    client->respond(
        update::kDocumentURL,
        R"({"version":"1.2.0","url":"https://get.example/dl","plugins":{"THRUSTA":"1.0.4"}})");
    const int before = update::generation().load();
    checkNow();

    ASSERT_EQ(requestCount(), 1u);
    const plat::URLRequest request = client->requests()[0];
    EXPECT_EQ(request.url, update::kDocumentURL);
    EXPECT_DOUBLE_EQ(request.timeoutInterval, 15);
    EXPECT_TRUE(request.ignoreLocalCache);

    EXPECT_EQ(update::generation().load(), before + 1);
    EXPECT_EQ(defaults().stringForKey(update::kLatestKey), "1.2.0");
    EXPECT_EQ(defaults().stringForKey(update::kURLKey), "https://get.example/dl");
    EXPECT_DOUBLE_EQ(defaults().doubleForKey(update::kCheckedAtKey), kNow);
    EXPECT_EQ(update::available(), "1.0.4");
    EXPECT_EQ(update::pageURL(), "https://get.example/dl");
}

// Calls check() directly because checkNow() would lift the once-per-process mark. The second call
// comes before the run loop is drained, so a stored answer cannot be what stops it.
TEST_F(UpdateCheckTest, FetchesOncePerProcess) {
    client->respond(update::kDocumentURL, R"({"version":"1.2.0"})");
    update::check();
    update::check();
    plat::RunLoop::main().drain();
    EXPECT_EQ(requestCount(), 1u);
}

// A document is refused as a whole: a valid plugins entry beside a null version is dropped too.
// The check time must stay unset and the generation unchanged, so that a refused answer does not
// pass for a new one.
TEST_F(UpdateCheckTest, MalformedAnswersStoreNothing) {
    const char* bodies[] = {
        "",
        "not json",
        R"({"version":"1.2.0")", // cut short
        R"(["1.2.0"])",
        R"("1.2.0")",
        R"({"url":"https://x.example/"})",
        R"({"version":120})",
        R"({"version":null,"plugins":{"THRUSTA":"9"}})",
        R"({"version":"1.2.0-beta"})",
        R"({"version":"1.2.0.0.0.0.0.0.0.0"})", // 19 characters
        R"({"version":"<script>"})",
    };
    for (const char* body : bodies) {
        client->respond(update::kDocumentURL, body);
        const int before = update::generation().load();
        checkNow();
        EXPECT_EQ(update::generation().load(), before) << body;
        EXPECT_FALSE(defaults().hasKey(update::kLatestKey)) << body;
        EXPECT_FALSE(defaults().hasKey(update::kCheckedAtKey)) << body;
    }

    // Transport failures and empty bodies are ignored the same way.
    client->respond(update::kDocumentURL, plat::URLResult{plat::URLError::TimedOut, "t", 0, {}});
    checkNow();
    EXPECT_FALSE(defaults().hasKey(update::kLatestKey));
}

TEST_F(UpdateCheckTest, KeepsOnlyStringVersionsOfThePluginsDictionary) {
    std::string many;
    // Together with THRUSTA these offer 101 valid entries, enough to reach the cap tested below.
    // THRUSTA comes first and has to survive it.
    for (int i = 0; i < 100; ++i)
        many += ",\"Z" + std::to_string(1000 + i) + "\":\"1.0\""; // after THRUSTA
    client->respond(update::kDocumentURL, R"({"version":"1.0.0","plugins":{)"
                                          R"("THRUSTA":"1.1.0","NULL":null,"NUM":2,)"
                                          R"("NESTED":{"a":"1"},"LIST":["1"],"BAD":"1.1-rc",)"
                                          R"("A\u0000B":"1.0","":"1.0")" +
                                              many + "}}");
    checkNow();

    // Written to the file in full: a fresh read finds the same dictionary.
    plat::UserDefaults::resetStandard();
    // The copy is owned here and released at the end; the value looked up in it below is borrowed
    // and must not be released.
    CFDictionaryRef plugins = defaults().copyDictionaryForKey(update::kPluginsKey);
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(plugins), static_cast<CFIndex>(update::kMaxPluginEntries));
    CFStringRef key = orv::ui::createCFString("THRUSTA");
    const void* thrusta = CFDictionaryGetValue(plugins, key);
    ASSERT_NE(thrusta, nullptr);
    EXPECT_EQ(orv::ui::cfText(static_cast<CFStringRef>(thrusta)), "1.1.0");
    for (const char* dropped : {"NULL", "NUM", "NESTED", "LIST", "BAD", ""}) {
        CFStringRef k = orv::ui::createCFString(dropped);
        EXPECT_FALSE(CFDictionaryContainsKey(plugins, k)) << dropped;
        CFRelease(k);
    }
    CFRelease(key);
    CFRelease(plugins);
    EXPECT_EQ(update::available(), "1.1.0");
}

// Fields of the wrong type are treated differently: a url of 7 leaves the old address in place,
// while plugins that are not a dictionary remove the stored ones. The step of a day gets past the
// cache set up by the first answer.
TEST_F(UpdateCheckTest, LaterDocumentsReplaceThePluginsAndKeepTheURL) {
    client->respond(update::kDocumentURL,
                    R"({"version":"1.0.0","url":"https://a.example/","plugins":{"X":"1"}})");
    checkNow();
    client->respond(update::kDocumentURL, R"({"version":"1.5.0","url":7,"plugins":"none"})");
    checkNow(kDay);
    EXPECT_EQ(defaults().stringForKey(update::kLatestKey), "1.5.0");
    EXPECT_EQ(defaults().stringForKey(update::kURLKey), "https://a.example/");
    EXPECT_FALSE(defaults().hasKey(update::kPluginsKey));
}

// The stored answer counts as fresh for 0 <= age < kCacheSeconds. At exactly 12 hours it is
// fetched again, and a time in the future is not fresh, so a clock that was set back cannot hold
// off checks.
TEST_F(UpdateCheckTest, ACachedAnswerYoungerThan12HoursSparesTheFetch) {
    struct Case {
        const char* what;
        double age; // seconds since the stored check; negative: in the future
        bool fetch;
    };
    const Case cases[] = {
        {"just checked", 0, false},
        {"almost 12 hours", update::kCacheSeconds - 1, false},
        {"12 hours", update::kCacheSeconds, true},
        {"a day", kDay, true},
        {"checked in the future", -10, true},
    };
    for (const Case& c : cases) {
        storeCachedAnswer(c.age);
        const std::size_t before = requestCount();
        checkNow();
        EXPECT_EQ(requestCount() - before, c.fetch ? 1u : 0u) << c.what;
    }
}

TEST_F(UpdateCheckTest, WithoutStoredPluginsEveryProcessFetches) {
    client->respond(update::kDocumentURL, R"({"version":"1.0.3"})");
    checkNow();
    // An age of zero would spare the fetch if a plugins dictionary were stored, so only its
    // absence explains the second request.
    defaults().setDouble(update::kCheckedAtKey, kNow);
    checkNow();
    EXPECT_EQ(requestCount(), 2u);
}

// Ten seconds after a stored answer no fetch would be due, so the extra request shows that the
// variable lifts the wait. An unusable address does not fall back to kDocumentURL; the count stays
// the same.
TEST_F(UpdateCheckTest, TheEnvironmentVariableReplacesTheAddressAndLiftsTheWait) {
    storeCachedAnswer(10);
    const std::size_t before = requestCount();
    ::setenv("ORV_UPDATE_URL", "http://127.0.0.1:9/mirror/version.json", 1);
    client->respond("http://127.0.0.1:9/mirror/version.json", R"({"version":"3.0"})");
    checkNow();
    ASSERT_EQ(requestCount(), before + 1);
    EXPECT_EQ(client->requests().back().url, "http://127.0.0.1:9/mirror/version.json");
    EXPECT_EQ(defaults().stringForKey(update::kLatestKey), "3.0");

    // An address that does not parse fetches nothing.
    ::setenv("ORV_UPDATE_URL", "no address at all", 1);
    checkNow();
    EXPECT_EQ(requestCount(), before + 1);
}

// The suite-wide version is used only when no dictionary is stored. Once there is one, a missing
// own entry means no update, even at suite version 9.0, and an own entry wins over the suite's
// 0.1. A day passes per case so that the cache does not answer for the previous document.
TEST_F(UpdateCheckTest, AvailableComparesTheOwnPluginsVersion) {
    struct Case {
        const char* what;
        const char* document;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"suite-wide version without plugins", R"({"version":"1.0.4"})", "1.0.4"},
        {"suite-wide version not newer", R"({"version":"1.0.3"})", std::nullopt},
        {"plugins without this plug-in", R"({"version":"9.0","plugins":{"GILDMU":"2.0"}})",
         std::nullopt},
        {"own entry newer", R"({"version":"0.1","plugins":{"THRUSTA":"1.0.10"}})", "1.0.10"},
        {"own entry equal", R"({"version":"9.0","plugins":{"THRUSTA":"1.0.3.0"}})", std::nullopt},
    };
    for (const Case& c : cases) {
        client->respond(update::kDocumentURL, c.document);
        checkNow(kDay);
        EXPECT_EQ(update::available(), c.expected) << c.what;
    }

    // Stored by other means: a text that is not a version is never shown.
    defaults().removeObject(update::kPluginsKey);
    // The dictionary has to be gone by now, or its entry would decide and this text would not be
    // consulted.
    defaults().setString(update::kLatestKey, "9.9 <b>now</b>");
    EXPECT_EQ(update::available(), std::nullopt);
}

TEST_F(UpdateCheckTest, ThePageIsTheStoredAddressOnlyWhenHttps) {
    struct Case {
        std::optional<std::string> stored;
        std::string page;
    };
    const Case cases[] = {
        {std::nullopt, update::kPageURL},
        {"https://get.example/quorvel", "https://get.example/quorvel"},
        {"http://get.example/quorvel", update::kPageURL},
        {"HTTPS://get.example/quorvel", update::kPageURL},
        {"file:///etc/passwd", update::kPageURL},
        {"javascript:alert(1)", update::kPageURL},
        {"https://get.example/a b", update::kPageURL}, // does not parse
        {"", update::kPageURL},
    };
    for (const Case& c : cases) {
        if (c.stored)
            defaults().setString(update::kURLKey, *c.stored);
        else
            defaults().removeObject(update::kURLKey);
        EXPECT_EQ(update::pageURL(), c.page) << c.stored.value_or("(none)");
    }
}

TEST_F(UpdateCheckTest, FetchesFromARealServer) {
    // The loopback server must be reached directly, whatever proxy the machine has.
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    orvtest::LoopbackHttpServer server;
    server.answer(
        "/quorvel_sound_plugins/version.json",
        orvtest::LoopbackHttpServer::ok(R"({"version":"2.0.0","plugins":{"THRUSTA":"1.1.0"}})"));
    ::setenv("ORV_UPDATE_URL", server.url("/quorvel_sound_plugins/version.json").c_str(), 1);
    plat::URLSession::shared().setClient(nullptr); // libcurl

    const int before = update::generation().load();
    update::check();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The answer arrives through the main run loop, which has to be run for it to be delivered.
    // The deadline uses the real clock, since the virtual one stands still; on a timeout the
    // generation check after the loop fails.
    while (update::generation().load() == before && std::chrono::steady_clock::now() < deadline)
        plat::RunLoop::main().runFor(0.02);

    EXPECT_EQ(update::generation().load(), before + 1);
    EXPECT_EQ(update::available(), "1.1.0");
    EXPECT_EQ(defaults().stringForKey(update::kLatestKey), "2.0.0");
}

} // namespace
