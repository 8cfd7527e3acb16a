// A fixture for panels on a unit behind the Audio Unit API: a private HOME for each test (user
// defaults), no network for the update check and a virtual run-loop clock. The derived fixture
// opens `au`; it is disposed of at the end. Parameters are read and written as a host does, and
// blocks are rendered with host time stamps.
#pragma once

#include <AppKit/Clock.h>
#include <AppKit/RunLoop.h>
#include <AppKit/URLSession.h>
#include <AppKit/UserDefaults.h>
#include <AudioToolbox/AudioToolbox.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace orv::ui::test {

class PanelHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sampleTime_ = 0;
        const char* tmp = std::getenv("ORV_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home_ = std::filesystem::path(tmp ? tmp : "/tmp/orv-panel-tests") /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        plat::UserDefaults::resetStandard();
        plat::URLSession::shared().setClient(std::make_shared<plat::ScriptedURLClient>());
        clock = std::make_shared<plat::VirtualClock>(1000);
        plat::RunLoop::main().setClock(clock);
    }

    void TearDown() override {
        if (au) AudioComponentInstanceDispose(au);
        au = nullptr;
        plat::RunLoop::main().drain();
    }

    void setParameter(uint32_t id, float v) {
        AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, v, 0);
    }
    float parameter(uint32_t id) const {
        AudioUnitParameterValue v = 0;
        AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v);
        return v;
    }

    // One host render of `frames` stereo frames into `left` and `right`, time-stamped after the
    // previous one; the unit must be initialized.
    void renderBlock(UInt32 frames, float* left, float* right) {
        struct {
            UInt32 count = 2;
            AudioBuffer buffers[2];
        } list;
        list.buffers[0] = {1, static_cast<UInt32>(sizeof(float) * frames), left};
        list.buffers[1] = {1, static_cast<UInt32>(sizeof(float) * frames), right};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = sampleTime_;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        sampleTime_ += frames;
        ASSERT_EQ(
            AudioUnitRender(au, &flags, &ts, 0, frames, reinterpret_cast<AudioBufferList*>(&list)),
            noErr);
    }

    AudioUnit au = nullptr;
    std::shared_ptr<plat::VirtualClock> clock;

private:
    std::filesystem::path home_;
    double sampleTime_ = 0;
};

} // namespace orv::ui::test
