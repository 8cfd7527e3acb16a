// Where the host's output files go when OUT already exists as something: a file keeps its mode
// and owner, a symbolic link keeps pointing at its file, hard links stay linked, a FIFO and a
// device are written into rather than replaced. Every output of every command goes the same way.
#include "ToolRunner.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace quorveltest {
namespace {

namespace fs = std::filesystem;

class QuorvelOutputFile : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        writeAudio(path("in.wav"), sine(48000, 2, 4800, 1000.0, 0.5),
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The bytes every run of the same settings writes.
        ASSERT_EQ(process("ref.wav").exitCode, 0);
        reference = slurp(path("ref.wav"));
        ASSERT_FALSE(reference.empty());
    }

    RunResult process(const std::string& out) {
        return runWithGood({"process", "testgain", path("in.wav"), path(out)});
    }

    static struct stat statOf(const std::string& p, bool follow = true) {
        struct stat st {};
        EXPECT_EQ(follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st), 0) << p;
        return st;
    }

    std::string reference;
};

// A FIFO's content, read by a thread while the command writes it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : thread_([this, path] { content_ = slurp(path); }) {}
    std::string finish() {
        thread_.join();
        return content_;
    }

private:
    std::string content_;
    std::thread thread_;
};

TEST_F(QuorvelOutputFile, ExistingDestinationsKeepWhatTheyAre) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        const char* out;
        std::function<void()> make;  // makes OUT before the run
        std::function<void()> check; // what must hold after it
    };
    const Case cases[] = {
        {"a file of mode 600 and another owner", "private.wav",
         [&] {
             std::ofstream(path("private.wav")) << "old";
             chmod(path("private.wav").c_str(), 0600);
             if (root) {
                 ASSERT_EQ(chown(path("private.wav").c_str(), 1234, 2345), 0);
             }
         },
         [&] {
             const auto st = statOf(path("private.wav"));
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             if (root) {
                 EXPECT_EQ(st.st_uid, 1234u);
                 EXPECT_EQ(st.st_gid, 2345u);
             }
             EXPECT_EQ(slurp(path("private.wav")), reference);
         }},
        {"a symbolic link to a file elsewhere", "link.wav",
         [&] {
             fs::create_directory(path("sub"));
             std::ofstream(path("sub/target.wav")) << "old";
             chmod(path("sub/target.wav").c_str(), 0640);
             fs::create_symlink("sub/target.wav", path("link.wav"));
         },
         [&] {
             EXPECT_TRUE(S_ISLNK(statOf(path("link.wav"), false).st_mode));
             EXPECT_EQ(statOf(path("sub/target.wav")).st_mode & 07777, 0640u);
             EXPECT_EQ(slurp(path("sub/target.wav")), reference);
             EXPECT_EQ(files(), (std::vector<std::string>{"in.wav", "link.wav", "ref.wav", "sub"}));
         }},
        {"a symbolic link to a file not made yet", "dangling.wav",
         [&] { fs::create_symlink("new.wav", path("dangling.wav")); },
         [&] {
             EXPECT_TRUE(S_ISLNK(statOf(path("dangling.wav"), false).st_mode));
             EXPECT_EQ(slurp(path("new.wav")), reference);
         }},
        {"a file with a second hard link", "linked.wav",
         [&] {
             std::ofstream(path("linked.wav")) << std::string(1 << 20, 'x'); // longer than OUT
             fs::create_hard_link(path("linked.wav"), path("other-name.wav"));
         },
         [&] {
             EXPECT_EQ(statOf(path("linked.wav")).st_ino, statOf(path("other-name.wav")).st_ino);
             EXPECT_EQ(slurp(path("other-name.wav")), reference);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh folder for each case
        c.make();
        const RunResult r = process(c.out);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        c.check();
    }
}

TEST_F(QuorvelOutputFile, FifoGetsTheWholeFileAndStaysAFifo) {
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0644), 0);
    FifoReader reader(path("pipe.wav"));
    const RunResult r = process("pipe.wav");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(reader.finish(), reference);
    EXPECT_TRUE(S_ISFIFO(statOf(path("pipe.wav"), false).st_mode));

    // Without an extension a FIFO takes WAV; the saved state and the parameter values go the
    // same way.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
    FifoReader audio(path("pipe"));
    ASSERT_EQ(mkfifo(path("params").c_str(), 0644), 0);
    FifoReader params(path("params"));
    const RunResult both = runWithGood(
        {"process", "testgain", path("in.wav"), path("pipe"), "--params-out", path("params")});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(audio.finish(), reference);
    EXPECT_TRUE(parseJson(params.finish()).contains("GAIN"));

    FifoReader state(path("pipe"));
    const RunResult save = runWithGood({"state", "testgain", "--save", path("pipe")});
    EXPECT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(state.finish().rfind("<?xml", 0), 0u);
}

// Devices made here rather than the system's own, which a failure would replace.
TEST_F(QuorvelOutputFile, DevicesAreWrittenIntoAndTheirErrorsReported) {
    if (mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make device nodes here";
    const RunResult ok = process("null");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_TRUE(S_ISCHR(statOf(path("null"), false).st_mode));

    const RunResult full = process("full");
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    const RunResult state = runWithGood({"state", "testgain", "--save", path("full")});
    EXPECT_EQ(state.exitCode, 1) << state.err;
    EXPECT_NE(state.err.find("No space left on device"), std::string::npos) << state.err;
    EXPECT_TRUE(S_ISCHR(statOf(path("full"), false).st_mode));
}

} // namespace
} // namespace quorveltest
