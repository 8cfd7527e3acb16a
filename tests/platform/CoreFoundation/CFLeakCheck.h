// Fixture that fails a test when it leaves more live CF objects than it found.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

class CFLeakCheck : public ::testing::Test {
protected:
    void SetUp() override { before_ = CFStandInLiveObjectCount(); }
    void TearDown() override {
        EXPECT_EQ(CFStandInLiveObjectCount(), before_) << "CF objects leaked or over-released";
    }

private:
    CFIndex before_ = 0;
};

// Releases a created object at the end of the scope.
template <typename T> struct CFHolder {
    explicit CFHolder(T ref) : ref(ref) {}
    ~CFHolder() {
        if (ref) CFRelease(ref);
    }
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
    operator T() const { return ref; }
    T ref;
};

inline CFStringRef makeCFString(const char* text) {
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}
