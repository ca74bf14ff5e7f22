// SPDX-License-Identifier: BSD-2-Clause
// Zooming by the keys and by the wheel with Control held: the steps, the
// limits, and what the keys type without Control.
#include "input_fixture.hh"
#include "input-logic.hh"

#include <string>
#include <vector>

namespace {

class ZoomKeys : public InputTest {};

// Each zoom step multiplies or divides the scale by 1.2, and Ctrl+0 returns it to 1.0; Alt or
// Shift held along with Control still counts.
TEST_F(ZoomKeys, StepAndReset)
{
        EXPECT_TRUE(key(GDK_KEY_equal, ctrl));
        EXPECT_EQ(scale(), 1.2);
        EXPECT_TRUE(key(GDK_KEY_equal, ctrl | GDK_MOD1_MASK));
        EXPECT_EQ(scale(), 1.2 * 1.2);
        EXPECT_TRUE(key(GDK_KEY_minus, ctrl_shift));
        EXPECT_EQ(scale(), 1.2 * 1.2 / 1.2);
        EXPECT_TRUE(key(GDK_KEY_0, ctrl));
        EXPECT_EQ(scale(), 1.0);
        // From 1.0, ten steps down are expected to reach the minimum and twenty up from there the
        // maximum; every key must still return true, so steps past a limit are consumed too.
        for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(key(GDK_KEY_minus, ctrl));
        EXPECT_EQ(scale(), zoom_scale_min);
        for (int i = 0; i < 20; ++i)
                EXPECT_TRUE(key(GDK_KEY_equal, ctrl));
        EXPECT_EQ(scale(), zoom_scale_max);
        // Without Control the key is not consumed and reaches the child as typed text.
        EXPECT_FALSE(key(GDK_KEY_z, 0));
        EXPECT_TRUE(received("z")) << "no zoom key reached the child";
}

// "+" with Shift where it shares the key of "=", without where it has a key
// of its own; the keypad's keys as the main keyboard's. Without Control,
// they type.
TEST_F(ZoomKeys, PlusAndTheKeypadToo)
{
        EXPECT_TRUE(key(GDK_KEY_plus, ctrl_shift));
        EXPECT_EQ(scale(), 1.2);
        EXPECT_TRUE(key(GDK_KEY_plus, ctrl));
        EXPECT_EQ(scale(), 1.2 * 1.2);
        EXPECT_TRUE(key(GDK_KEY_KP_Subtract, ctrl));
        EXPECT_EQ(scale(), 1.2 * 1.2 / 1.2);
        EXPECT_TRUE(key(GDK_KEY_KP_0, ctrl));
        EXPECT_EQ(scale(), 1.0);
        EXPECT_TRUE(key(GDK_KEY_KP_Add, ctrl));
        EXPECT_EQ(scale(), 1.2);
        EXPECT_TRUE(key(GDK_KEY_KP_Subtract, ctrl));
        EXPECT_EQ(scale(), 1.0);
        // Shift alone does not zoom, so "+" passes on; the expected "++" is this key plus the
        // keypad's.
        EXPECT_FALSE(key(GDK_KEY_plus, GDK_SHIFT_MASK));
        EXPECT_FALSE(key(GDK_KEY_KP_Add, 0));
        EXPECT_EQ(scale(), 1.0);
        EXPECT_TRUE(received("++")) << "the keys without Control did not type";
}

// --- Wheel -------------------------------------------------------------------

struct WheelEvent {
        GdkScrollDirection direction;
        double dx, dy;
        guint state;
};

// One parameter set: the events fed in order, the scale expected after each, and whether every
// event is expected to be consumed.
struct WheelCase {
        const char* name;
        std::vector<WheelEvent> events;
        std::vector<double> scales; // after each event
        bool consumed;
};

class Wheel : public InputTest, public testing::WithParamInterface<WheelCase> {};

TEST_P(Wheel, ZoomsOnlyWithControl)
{
        auto& c = GetParam();
        std::vector<double> scales;
        for (auto& e : c.events) {
                // Every event must return the case's consumed value, whether or not the scale
                // changes.
                EXPECT_EQ(scroll(e.direction, e.dx, e.dy, e.state), c.consumed);
                scales.push_back(scale());
        }
        EXPECT_EQ(scales, c.scales);
}

constexpr auto smooth = GDK_SCROLL_SMOOTH;
INSTANTIATE_TEST_SUITE_P(
    Cases, Wheel,
    testing::Values(
        WheelCase{"ThreeSmallUpTurns",
                  {{smooth, 0, -0.4, ctrl}, {smooth, 0, -0.4, ctrl}, {smooth, 0, -0.4, ctrl}},
                  {1.0, 1.0, 1.2}, true},
        WheelCase{"OppositeTurnsCancel",
                  {{smooth, 0, 0.6, ctrl}, {smooth, 0, -0.6, ctrl}, {smooth, 0, 0.6, ctrl}},
                  {1.0, 1.0, 1.0}, true},
        WheelCase{"BigTurnIsOneStep", {{smooth, 0, -3.0, ctrl}, {smooth, 0, 3.0, ctrl}},
                  {1.2, 1.0}, true},
        WheelCase{"NoSmoothDeltas", {{GDK_SCROLL_UP, 0, 0, ctrl}, {GDK_SCROLL_DOWN, 0, 0, ctrl}},
                  {1.0, 1.0}, true},
        WheelCase{"Sideways", {{smooth, -3.0, 0, ctrl}}, {1.0}, true},
        WheelCase{"WithoutControl", {{smooth, 0, -3.0, 0}, {GDK_SCROLL_UP, 0, 0, GDK_SHIFT_MASK}},
                  {1.0, 1.0}, false}),
    [](auto const& info) { return std::string{info.param.name}; });

} // namespace
