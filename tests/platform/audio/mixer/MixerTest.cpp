#include "platform/audio/mixer/Mixer.h"
#include "platform/audio/mixer/NullMixer.h"

#include <gtest/gtest.h>

#include <QByteArray>

using plat::audio::Mixer;
using plat::audio::NullMixer;

namespace {

class MixerTest : public ::testing::Test {
protected:
  void SetUp() override { NullMixer::resetState(); }
  void TearDown() override { NullMixer::resetState(); }
};

} // namespace

TEST_F(MixerTest, TestsGetTheNullMixer) {
  auto mixer = Mixer::open();
  ASSERT_TRUE(mixer);
  EXPECT_EQ(mixer->backend(), "null");
  EXPECT_EQ(mixer->volumeMin(), 0);
  EXPECT_EQ(mixer->volumeMax(), 65535);
}

TEST_F(MixerTest, NullMixersShareOneCard) {
  auto first = Mixer::open();
  auto second = Mixer::open();
  ASSERT_TRUE(first && second);

  EXPECT_TRUE(first->setVolume(1234));
  EXPECT_EQ(second->volume(), 1234);
  EXPECT_TRUE(second->setMuted(true));
  EXPECT_EQ(first->muted(), true);

  // What another program does to the card.
  NullMixer::state().volume = 777;
  NullMixer::state().muted = false;
  EXPECT_EQ(first->volume(), 777);
  EXPECT_EQ(first->muted(), false);
}

TEST_F(MixerTest, VolumeIsKeptInsideTheRange) {
  NullMixer::state().min = -10;
  NullMixer::state().max = 10;
  auto mixer = Mixer::open();
  ASSERT_TRUE(mixer);
  mixer->setVolume(50);
  EXPECT_EQ(mixer->volume(), 10);
  mixer->setVolume(-50);
  EXPECT_EQ(mixer->volume(), -10);
}

TEST_F(MixerTest, LineWithoutMuteSwitch) {
  NullMixer::state().hasMute = false;
  auto mixer = Mixer::open();
  ASSERT_TRUE(mixer);
  EXPECT_FALSE(mixer->hasMute());
  EXPECT_FALSE(mixer->muted().has_value());
  EXPECT_FALSE(mixer->setMuted(true));
  EXPECT_FALSE(NullMixer::state().muted);
}

TEST_F(MixerTest, NoDeviceGivesNoMixer) {
  NullMixer::state().present = false;
  EXPECT_FALSE(Mixer::open());
}

// Reads the real card when this machine has one with a master volume (nothing is written to
// it). Otherwise there is no mixer at all: the in-memory one serves only the tests that ask.
TEST_F(MixerTest, WithoutTheTestSwitchOnlyTheRealCard) {
  const QByteArray saved = qgetenv("SUITE_NULL_AUDIO");
  qunsetenv("SUITE_NULL_AUDIO");
  auto mixer = Mixer::open();
  qputenv("SUITE_NULL_AUDIO", saved);

  if (!mixer)
    return; // no card, or no master volume on it: nothing to bind
  EXPECT_EQ(mixer->backend(), "alsa");
  EXPECT_LE(mixer->volumeMin(), mixer->volumeMax());
  const auto volume = mixer->volume();
  ASSERT_TRUE(volume.has_value());
  EXPECT_GE(*volume, mixer->volumeMin());
  EXPECT_LE(*volume, mixer->volumeMax());
  if (mixer->hasMute()) {
    EXPECT_TRUE(mixer->muted().has_value());
  }
}
