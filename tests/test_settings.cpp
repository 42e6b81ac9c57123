/*
 * Tests how editor settings pass through the registry wrapper. Main reads them at startup and
 * falls back to defaults for anything missing. StoreSettings writes them and then applies them to
 * an EditorSettings. The fixture deletes the settings key tree under the current-user root before
 * and after each test, so no test sees values left by another.
 */
#include <QSettings>

#include <gtest/gtest.h>

#include "Version.h"
#include "core/Startup.h"
#include "core/clsRegistry.h"
#include "core/modMain.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;

class Settings : public ::testing::Test {
 protected:
  // Removing the key first also clears a tree left behind by an earlier run that was interrupted.
  void SetUp() override { registry.DeleteKeyTree(kRoot, kSettingsKey); }
  void TearDown() override { registry.DeleteKeyTree(kRoot, kSettingsKey); }
  const clsRegistry registry{};
};

}  // namespace

// The fields are set to non-default values first, so the checks show that Main overwrote them and
// did not just leave them as they were.
TEST_F(Settings, FirstStartWithoutKeyUsesDefaultsAndCreatesNothing) {
  EditorSettings s;
  s.LibraryPath = "elsewhere";
  s.MidiChannel = 9;
  Main(s);
  EXPECT_EQ(s.LibraryPath, DefaultLibraryPath());
  EXPECT_EQ(s.MidiChannel, 1);
  EXPECT_TRUE(s.MidiInName.isEmpty());
  EXPECT_TRUE(s.MidiOutName.isEmpty());
  // Reading settings must not create the key as a side effect.
  EXPECT_FALSE(registry.ExistKey(kRoot, kSettingsKey));
}

TEST_F(Settings, KeyWithOnlyPathGivesDefaultsForTheRest) {
  ASSERT_TRUE(registry.CreateKey(kRoot, kSettingsKey));
  ASSERT_TRUE(registry.SetStringValue(kRoot, kSettingsKey, "Path", "/music/vqx"));
  EditorSettings s;
  Main(s);
  EXPECT_EQ(s.LibraryPath, "/music/vqx");
  EXPECT_TRUE(s.MidiInName.isEmpty());
  EXPECT_TRUE(s.MidiOutName.isEmpty());
  EXPECT_EQ(s.MidiChannel, 1);
}

TEST_F(Settings, RegistryValuesKeysAndLimits) {
  // SetStringValue fails on a key that does not exist, and nothing is created.
  EXPECT_FALSE(registry.SetStringValue(kRoot, kSettingsKey, "Path", "x")) << "set must not create";
  EXPECT_FALSE(registry.ExistKey(kRoot, kSettingsKey));
  ASSERT_TRUE(registry.CreateKey(kRoot, kSettingsKey));
  EXPECT_TRUE(registry.ExistKey(kRoot, kSettingsKey));

  EXPECT_TRUE(registry.SetStringValue(kRoot, kSettingsKey, "Empty", ""));
  EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Empty", "dflt"), "");
  EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Missing", "dflt"), "dflt");
  // The write of 16301 characters succeeds, but the read gives back the default. At 16300 the full
  // value comes back, so 16300 is the longest string that can be read.
  EXPECT_TRUE(registry.SetStringValue(kRoot, kSettingsKey, "Long", QString(16301, 'x')));
  EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Long", "dflt"), "dflt");
  EXPECT_TRUE(registry.SetStringValue(kRoot, kSettingsKey, "Fits", QString(16300, 'x')));
  EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Fits", "dflt").size(), 16300);

  EXPECT_TRUE(registry.SetLongValue(kRoot, kSettingsKey, "Channel", -5));
  EXPECT_EQ(registry.GetLongValue(kRoot, kSettingsKey, "Channel", 1), -5);
  EXPECT_EQ(registry.GetLongValue(kRoot, kSettingsKey, "Nothing", 7), 7);
  EXPECT_TRUE(registry.SetStringValue(kRoot, kSettingsKey, "Word", "abc"));
  // A string value that is not a number reads as the long default, 7, not as zero.
  EXPECT_EQ(registry.GetLongValue(kRoot, kSettingsKey, "Word", 7), 7);
  EXPECT_TRUE(registry.SetBoolValue(kRoot, kSettingsKey, "Flag", true));
  EXPECT_TRUE(registry.GetBoolValue(kRoot, kSettingsKey, "Flag", false));
  EXPECT_FALSE(registry.GetBoolValue(kRoot, kSettingsKey, "NoFlag", false));

  // DeleteKey refuses a key that still holds values, while DeleteKeyTree removes it with its
  // values.
  EXPECT_FALSE(registry.DeleteKey(kRoot, kSettingsKey)) << "a key with values is not empty";
  EXPECT_TRUE(registry.DeleteKeyTree(kRoot, kSettingsKey));
  EXPECT_FALSE(registry.ExistKey(kRoot, kSettingsKey));
}

TEST_F(Settings, StoreWritesAndAppliesOnlyWhatTheDevicesAllow) {
  struct Case {
    bool in, out;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    // Each case starts with no key, so values left unwritten read back as the "none" and -1
    // defaults.
    registry.DeleteKeyTree(kRoot, kSettingsKey);
    EditorSettings s;
    s.MidiInAvailable = c.in;
    s.MidiOutAvailable = c.out;
    s.MidiInName = "old in";
    s.MidiOutName = "old out";
    s.MidiChannel = 1;
    StoreSettings({"/lib", "Port In", "Port Out", "12", 11}, s);
    SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);

    EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Version", {}), kVersionText);
    EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "Path", {}), "/lib");
    EXPECT_EQ(s.LibraryPath, "/lib");
    EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "MIDI In", "none"),
              c.in ? "Port In" : "none");
    EXPECT_EQ(s.MidiInName, c.in ? "Port In" : "old in");
    EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "MIDI Out", "none"),
              c.out ? "Port Out" : "none");
    // The channel text "12" is stored as the long value 12.
    EXPECT_EQ(registry.GetLongValue(kRoot, kSettingsKey, "MIDI Channel", -1), c.out ? 12 : -1);
    EXPECT_EQ(s.MidiOutName, c.out ? "Port Out" : "old out");
    EXPECT_EQ(s.MidiChannel, c.out ? 12 : 1);
  }
}

TEST_F(Settings, StoredSettingsAreReadAtTheNextStart) {
  EditorSettings stored;
  stored.MidiInAvailable = stored.MidiOutAvailable = true;
  StoreSettings({"", "In A", "Out B", "16", 15}, stored);
  EditorSettings s;
  Main(s);
  // Unlike a missing key, a stored empty path is not replaced by DefaultLibraryPath().
  EXPECT_EQ(s.LibraryPath, "") << "an empty stored path stays empty";
  EXPECT_EQ(s.MidiInName, "In A");
  EXPECT_EQ(s.MidiOutName, "Out B");
  EXPECT_EQ(s.MidiChannel, 16);
}

TEST_F(Settings, StoreFailsOnAChannelThatIsNoNumberAfterWritingTheRest) {
  EditorSettings s;
  s.MidiOutAvailable = true;
  EXPECT_THROW(StoreSettings({"/p", "", "Out", "x", 0}, s), VqxError);
  // "Out" is already stored when the channel "x" throws.
  EXPECT_EQ(registry.GetStringValue(kRoot, kSettingsKey, "MIDI Out", {}), "Out");
  EXPECT_NE(s.LibraryPath, "/p") << "nothing is applied after a failed write";
}
