/*
 * Checks that a volume control opened on a missing card refuses every call and reads -1.
 */
#include <gtest/gtest.h>

#include "lumo_capture_volume.h"

namespace {

TEST(CaptureVolume, MissingCardFailsCleanly) {
    lumo_capture_volume volume;
    EXPECT_FALSE(volume.open(97));
    EXPECT_FALSE(volume.is_open());
    EXPECT_FALSE(volume.set(10));
    EXPECT_EQ(volume.get(), -1);
}

}  // namespace
