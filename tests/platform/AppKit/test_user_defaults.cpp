/*
 * Covers a preferences store kept in a property list file. Each test makes a temporary home first
 * and opens its stores on paths below it. A setter changes the value in memory and writes the file
 * at once, so the tests can inspect the file, or open a second store on the same path, straight
 * afterwards. The later tests cover what happens when a value, a file or a location cannot be
 * used: the store refuses the value, sets the bad file aside or keeps the change in memory only.
 */
#include <AppKit/UserDefaults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "TempHome.h"

namespace {

using orvtest::TempHome;

TEST(UserDefaults, StandardFileIsPerProgramUnderPreferences) {
    TempHome home;
    std::string path = plat::UserDefaults::standardPath();
    // The file is named after the running program, so this expectation depends on the test
    // binary's name.
    EXPECT_EQ(path, home / "Library/Preferences/test_appkit_services.plist");
    plat::UserDefaults::standard().setDouble("QUORVEL.hexvan.uiScale", 1.5);
    // The file is there without a call to synchronize().
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_NE(orvtest::readText(path).find("<?xml"), std::string::npos);
}

TEST(UserDefaults, ValuesSurviveAReload) {
    TempHome home;
    std::string path = home / "Library/Preferences/host.plist";
    {
        // This store is destroyed at the end of the scope, so the second one can get the values
        // only from the file.
        plat::UserDefaults d(path);
        d.setDouble("QUORVEL.reelvo.uiScale", 1.25);
        d.setBool("QUORVEL.reelvo.drawerOpen", true);
        d.setString("QUORVEL.update.latest", "1.0.10");
        d.setInteger("count", -7);
        const void* keys[] = {CFSTR("REELVO")};
        const void* values[] = {CFSTR("1.0.3")};
        CFDictionaryRef plugins =
            CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                               &kCFTypeDictionaryValueCallBacks);
        EXPECT_TRUE(d.setObject("QUORVEL.update.plugins", plugins));
        // The caller keeps ownership of what it passes in, and releasing it here must not harm the
        // stored value.
        CFRelease(plugins);
        // Set and then removed, to show that a removal reaches the file as well.
        d.setString("gone", "soon");
        d.removeObject("gone");
    }
    plat::UserDefaults d(path);
    EXPECT_DOUBLE_EQ(d.doubleForKey("QUORVEL.reelvo.uiScale"), 1.25);
    EXPECT_TRUE(d.boolForKey("QUORVEL.reelvo.drawerOpen"));
    EXPECT_EQ(d.stringForKey("QUORVEL.update.latest"), "1.0.10");
    EXPECT_EQ(d.integerForKey("count"), -7);
    EXPECT_FALSE(d.hasKey("gone"));
    // The copy functions hand over a reference that the caller must release.
    CFDictionaryRef plugins = d.copyDictionaryForKey("QUORVEL.update.plugins");
    ASSERT_NE(plugins, nullptr);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(plugins, CFSTR("REELVO")), CFSTR("1.0.3")));
    CFRelease(plugins);

    std::vector<std::string> keys = d.keys();
    // The order of keys() is not relied on. In byte order capitals come first, which puts "count"
    // last.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"QUORVEL.reelvo.drawerOpen", "QUORVEL.reelvo.uiScale",
                                              "QUORVEL.update.latest", "QUORVEL.update.plugins",
                                              "count"}));
    CFDictionaryRef all = d.copyDictionaryRepresentation();
    // Five entries, since the removed key must not be counted.
    EXPECT_EQ(CFDictionaryGetCount(all), 5);
    CFRelease(all);
}

TEST(UserDefaults, TypedGettersConvertLikeThePlatform) {
    TempHome home;
    plat::UserDefaults d(home / "p.plist");
    d.setString("text", "1.5");
    d.setString("yes", "YES");
    d.setString("word", "hello");
    d.setBool("flag", true);
    d.setDouble("real", 2.75);
    CFArrayRef list = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    d.setObject("list", list);
    CFRelease(list);

    // What each getter must return for one stored value. A value that cannot be converted gives
    // zero, false or nothing rather than an error.
    struct Case {
        const char* key;
        double asDouble;
        long long asInteger;
        bool asBool;
        bool isString;
    };
    // Integers are cut off, not rounded: "1.5" gives 1 and 2.75 gives 2. "YES" counts as 1 for the
    // number getters, while "hello" gives 0.
    const Case cases[] = {
        {"missing", 0, 0, false, false}, {"text", 1.5, 1, true, true},
        {"yes", 1, 1, true, true},       {"word", 0, 0, false, true},
        {"flag", 1, 1, true, false},     {"real", 2.75, 2, true, false},
        {"list", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.asDouble);
        EXPECT_EQ(d.integerForKey(c.key), c.asInteger);
        EXPECT_EQ(d.boolForKey(c.key), c.asBool);
        // Conversion goes one way only: strings are read as numbers, but numbers and booleans are
        // not turned into strings.
        EXPECT_EQ(d.stringForKey(c.key).has_value(), c.isString);
        EXPECT_EQ(d.copyDictionaryForKey(c.key), nullptr);
    }
}

TEST(UserDefaults, OnlyPropertyListValuesAreStored) {
    TempHome home;
    plat::UserDefaults d(home / "p.plist");
    // A URL is a Core Foundation object but not a property list type, so it cannot be written to
    // the file.
    CFURLRef url = CFURLCreateWithString(nullptr, CFSTR("https://example.invalid/"), nullptr);
    ASSERT_NE(url, nullptr);
    EXPECT_FALSE(d.setObject("url", url));
    EXPECT_FALSE(d.hasKey("url"));
    CFRelease(url);

    // A stored copy does not change when the caller's mutable value does.
    CFMutableDictionaryRef m = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(m, CFSTR("a"), CFSTR("1"));
    EXPECT_TRUE(d.setObject("dict", m));
    // The store took its copy when the dictionary had one entry, so this second entry must not
    // show up in it.
    CFDictionarySetValue(m, CFSTR("b"), CFSTR("2"));
    CFDictionaryRef stored = d.copyDictionaryForKey("dict");
    EXPECT_EQ(CFDictionaryGetCount(stored), 1);
    CFRelease(stored);
    CFRelease(m);
}

TEST(UserDefaults, EveryChangeIsWrittenAtomically) {
    TempHome home;
    std::string dir = home / "Library/Preferences";
    std::string path = dir + "/host.plist";
    plat::UserDefaults d(path);
    d.setDouble("a", 1);
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    d.setDouble("b", 2);
    struct stat second {};
    ASSERT_EQ(::stat(path.c_str(), &second), 0);
    // Writing in place would keep the inode number. With a rename the new file exists beside the
    // old one for a moment, so the two numbers must differ.
    EXPECT_NE(first.st_ino, second.st_ino) << "each write must replace the file by rename";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file may stay behind";
    EXPECT_TRUE(d.synchronize());
}

TEST(UserDefaults, AnUnreadableFileIsReportedAndKeptBesideAtTheFirstWrite) {
    TempHome home;
    const std::string path = home / "p.plist";
    orvtest::writeText(path, "not a property list");
    // Only the constructor runs during this capture, so the message must come from opening the
    // file. A capture has to be fetched before the next one can start.
    testing::internal::CaptureStderr();
    plat::UserDefaults d(path);
    const std::string opened = testing::internal::GetCapturedStderr();
    EXPECT_NE(opened.find("preferences file " + path + " cannot be read"), std::string::npos)
        << opened;
    EXPECT_TRUE(d.keys().empty());
    EXPECT_EQ(orvtest::readText(path), "not a property list") << "reading changes nothing";

    // A name already taken is not reused.
    orvtest::writeText(path + ".unreadable", "an older one");
    testing::internal::CaptureStderr();
    // The first write moves the bad file aside and puts a valid one in its place, so the second
    // write has nothing left to move.
    d.setBool("x", true);
    d.setBool("y", true);
    const std::string written = testing::internal::GetCapturedStderr();
    // The plain suffix is taken by the older file, so the next free name ends in -2.
    EXPECT_NE(written.find("kept as " + path + ".unreadable-2"), std::string::npos) << written;
    EXPECT_EQ(orvtest::readText(path + ".unreadable-2"), "not a property list");
    EXPECT_EQ(orvtest::readText(path + ".unreadable"), "an older one");
    EXPECT_FALSE(std::filesystem::exists(path + ".unreadable-3")) << "moved aside once";
    // A fresh store can read the path again, and the second value is there too.
    EXPECT_TRUE(plat::UserDefaults(path).boolForKey("y"));
}

TEST(UserDefaults, NothingIsCreatedOutsideAnExistingHome) {
    TempHome home;
    // This folder is only named, never created, and HOME then points to it.
    const std::string missingHome = home / "missing";
    const std::string outside = home / "elsewhere";
    ::setenv("HOME", missingHome.c_str(), 1);
    struct Case {
        std::string path;
        bool written;
    };
    const Case cases[] = {
        {missingHome + "/Library/Preferences/host.plist", false}, // the home is missing
        {outside + "/Preferences/host.plist", false},             // not inside the home
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        plat::UserDefaults d(c.path);
        d.setDouble("QUORVEL.polisq.uiScale", 2);
        // The setter still works for this object although nothing can be saved; synchronize() is
        // what reports the failure.
        EXPECT_DOUBLE_EQ(d.doubleForKey("QUORVEL.polisq.uiScale"), 2) << "kept in memory";
        EXPECT_FALSE(d.synchronize());
    }
    // The refused writes must not leave even an empty folder behind.
    EXPECT_FALSE(std::filesystem::exists(missingHome));
    EXPECT_FALSE(std::filesystem::exists(outside));

    // Inside an existing home the folders are made.
    ::setenv("HOME", home.path().c_str(), 1);
    plat::UserDefaults d(home / "Library/Preferences/host.plist");
    // Neither Library nor Preferences exists in the temporary home yet, so this first write has to
    // make both.
    d.setDouble("a", 1);
    EXPECT_TRUE(d.synchronize());
}

} // namespace
