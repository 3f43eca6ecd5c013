// The "SilentMode" setting read from SWISHMO_SILENT_MODE on every call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "Host/System.h"

using namespace Host;
using Host::System::SettingInfo;

namespace {

// Checks how SettingInfo::GetValue turns the environment text into a result code and a bool. Each
// table row sets or unsets the process-wide variable, then reads it with both starting values of
// the bool. Two plain tests cover a change between calls and keys that must not match. Since the
// variable outlives a test, each one puts it back to "0" at its end.
struct SwitchCase {
    const char* text;  // null: the variable is unset
    result expected;
    bool value;  // the value read; unused for texts that are refused, which leave the caller's value
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; the null check
// keeps a null pointer out of the stream.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << (c.text ? c.text : "(unset)"); }

class SilentModeSettingTest : public ::testing::TestWithParam<SwitchCase> {
protected:
    void TearDown() override { setenv("SWISHMO_SILENT_MODE", "0", 1); }
};

TEST_P(SilentModeSettingTest, ReadsTheEnvironmentNow) {
    const SwitchCase& c = GetParam();
    if (c.text) {
        setenv("SWISHMO_SILENT_MODE", c.text, 1);
    } else {
        unsetenv("SWISHMO_SILENT_MODE");
    }
    // One preset alone could hide a missing write: for "0", a bool that starts false would look
    // right even if never assigned, while one that starts true must change.
    for (bool preset : {false, true}) {
        bool value = preset;
        EXPECT_EQ(c.expected, SettingInfo::GetValue(L"SilentMode", value));
        // For "maybe" with preset true, value must still be true, although the row's own value is
        // false.
        EXPECT_EQ(c.expected == E_SUCCESS ? c.value : preset, value) << "preset " << preset;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, SilentModeSettingTest,
                         ::testing::Values(SwitchCase{"1", E_SUCCESS, true}, SwitchCase{"true", E_SUCCESS, true},
                                           SwitchCase{"YES", E_SUCCESS, true}, SwitchCase{"On", E_SUCCESS, true},
                                           SwitchCase{"0", E_SUCCESS, false}, SwitchCase{"False", E_SUCCESS, false},
                                           SwitchCase{"no", E_SUCCESS, false}, SwitchCase{"OFF", E_SUCCESS, false},
                                           SwitchCase{"", E_SUCCESS, false}, SwitchCase{nullptr, E_SUCCESS, false},
                                           // Unrecognised text is an error and leaves the caller's value.
                                           SwitchCase{"maybe", E_INVALID_FORMAT, false},
                                           SwitchCase{"2", E_INVALID_FORMAT, false}));

TEST(SettingInfoTest, FollowsChangesBetweenCalls) {
    bool value = false;
    setenv("SWISHMO_SILENT_MODE", "yes", 1);
    ASSERT_EQ(E_SUCCESS, SettingInfo::GetValue(L"SilentMode", value));
    EXPECT_TRUE(value);
    // Fails if the first call's answer were cached.
    setenv("SWISHMO_SILENT_MODE", "off", 1);
    ASSERT_EQ(E_SUCCESS, SettingInfo::GetValue(L"SilentMode", value));
    EXPECT_FALSE(value);
    setenv("SWISHMO_SILENT_MODE", "0", 1);
}

TEST(SettingInfoTest, UnknownKeyIsNotFoundAndLeavesTheValue) {
    // With the setting on, a key wrongly accepted would turn the false below into true.
    setenv("SWISHMO_SILENT_MODE", "1", 1);
    // Matching is exact: another case, an empty key or a trailing space is refused.
    for (const wchar_t* key : {L"Vibrate", L"silentmode", L"", L"SilentMode "}) {
        bool value = false;
        EXPECT_EQ(E_OBJ_NOT_FOUND, SettingInfo::GetValue(key, value)) << "key";
        EXPECT_FALSE(value);
        value = true;
        EXPECT_EQ(E_OBJ_NOT_FOUND, SettingInfo::GetValue(key, value));
        EXPECT_TRUE(value);
    }
    setenv("SWISHMO_SILENT_MODE", "0", 1);
}

}  // namespace
