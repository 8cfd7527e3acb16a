// The catalogue of installed effects and the module looks.
#include "rack/ModuleCatalogue.h"
#include "RackFixture.h"

namespace racktest {
namespace {

using orv::rack::installedModules;
using orv::rack::lookFor;

// The array reference takes exactly four characters plus the terminator, so a literal of another
// length does not compile.
void registerNamed(const char (&subtype)[5], const char* name) {
    const AudioComponentDescription d = effect(fourCC(subtype));
    CFStringRef n = orv::ui::createCFString(name);
    AudioComponentRegister(&d, n, 1, &ModuleDispatch::factory);
    CFRelease(n);
}

TEST(ModuleCatalogue, ListsThisMakersEffectsOncePerSubtypeSortedByName) {
    registerComponents();
    // Registrations last as long as the process, so a repeated run of this test must not add them
    // again.
    static const bool once = [] {
        registerNamed("Tdup", "MAKER: ZDUPFIRST");
        // Same subtype as the line before under another name: the list must keep one entry, with
        // the name found first.
        registerNamed("Tdup", "MAKER: ZDUPSECOND");
        registerNamed("Tcl1", "MAKER: ZCOLON");
        registerNamed("Tcl2", "MAKER:ZNOBLANK");
        // Has two separators, and only the part before the first is dropped, leaving "B: ZTWO".
        // "MAKER:ZNOBLANK" has no blank after its colon and stays whole.
        registerNamed("Tcl3", "A: B: ZTWO");
        const AudioComponentDescription other = effect(fourCC("Toth"), fourCC("Othr"));
        AudioComponentRegister(&other, CFSTR("OTHER: ZFOREIGN"), 1, &ModuleDispatch::factory);
        return true;
    }();
    (void)once;
    const auto list = installedModules();
    std::vector<std::string> names;
    for (const auto& m : list) {
        EXPECT_NE(m.desc.componentSubType, fourCC("Qrak"));
        // The OR is zero only if both fields are zero.
        EXPECT_EQ(m.desc.componentFlags | m.desc.componentFlagsMask, 0u);
        names.push_back(m.name);
    }
    // A count of exactly one catches an entry listed twice as well as a missing one.
    for (const char* expected :
         {"ZDUPFIRST", "ZCOLON", "MAKER:ZNOBLANK", "B: ZTWO", "TESTMODA", "TESTGAIN"})
        EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1) << expected;
    for (const char* absent : {"ZDUPSECOND", "ZFOREIGN", "QUORVELRACK"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(ModuleCatalogue, LooksMatchTheFirstRowThatIsAPrefix) {
    struct Case {
        const char* name;
        const char* row;
        const char* group;
    };
    // "HEXVAN-6" begins with the row name "HEXVAN" and takes its look. Case matters: "hexvan" and
    // "THARNEL" match no row and get an empty row name in the group OTHER.
    const Case cases[] = {
        {"HEXVAN", "HEXVAN", "EQ"},        {"HEXVAN-6", "HEXVAN", "EQ"},
        {"hexvan", "", "OTHER"},           {"", "", "OTHER"},
        {"CEILRA", "CEILRA", "MASTERING"}, {"Tharnel X", "Tharnel", "OTHER"},
        {"THARNEL", "", "OTHER"},          {"THRUSTA", "THRUSTA", "COMPRESSOR"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(lookFor(c.name).name, c.row) << c.name;
        EXPECT_STREQ(lookFor(c.name).group, c.group) << c.name;
    }
    EXPECT_EQ(lookFor("HEXVAN").style, 'r');
    EXPECT_EQ(lookFor("HEXVAN").face, 0x3A3C40);
}

} // namespace
} // namespace racktest
