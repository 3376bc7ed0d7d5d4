/*
 * Checks the mouse-to-stick model. mouse_stick_reset centres the stick, and mouse_stick_move turns
 * mouse counts into stick steps, carrying the part of a step not yet reached in x_remainder and
 * y_remainder. mouse_stick_set places the stick directly, and mouse_stick_add_buttons queues
 * clicks that mouse_stick_button_key hands out one at a time. The tests read the struct's fields
 * as well as the accessors, so they pin its units: a centre of 110, a range of 0 to 221 and y
 * remainders that grow by 8 per count.
 */
#include "core/mousestick.h"

#include <gtest/gtest.h>

namespace {

TEST(MouseStick, NormalModeMovesOneStepPerCountAcrossAndTwoThirdsDown) {
  MouseStick s;
  mouse_stick_reset(&s, false);
  EXPECT_EQ(mouse_stick_x(&s), 0);
  for (int i = 0; i < 3; i++) mouse_stick_move(&s, 1, 0, 0);
  EXPECT_EQ(mouse_stick_x(&s), 3);
  // Three counts down give two whole steps, from 110 to 112, and leave no remainder, so one y
  // count is two thirds of a step; 112 is also the y read back below.
  EXPECT_EQ(mouse_stick_move(&s, 3, 3, 0), 112);
  EXPECT_EQ(s.y_remainder, 0);
  EXPECT_EQ(mouse_stick_x(&s), 6);
  // Small motions in either direction accumulate.
  mouse_stick_move(&s, 0, 1, 0);
  // One count leaves a remainder of 8, short of a step. The opposite count cancels it exactly, and
  // a further one takes it negative rather than stepping.
  EXPECT_EQ(s.y, 112);
  EXPECT_EQ(s.y_remainder, 8);
  mouse_stick_move(&s, 0, -1, 0);
  EXPECT_EQ(s.y, 112);
  EXPECT_EQ(s.y_remainder, 0);
  mouse_stick_move(&s, 0, -1, 0);
  EXPECT_EQ(s.y_remainder, -8);
}

TEST(MouseStick, HiResHalvesTheMotion) {
  MouseStick s;
  mouse_stick_reset(&s, true);
  mouse_stick_move(&s, 1, 0, 0);
  // In hi-res mode one count moves nothing and leaves 8 in the remainder; the second count
  // completes a step, so two counts make one step across.
  EXPECT_EQ(s.x, 110);
  EXPECT_EQ(s.x_remainder, 8);
  mouse_stick_move(&s, 1, 0, 0);
  EXPECT_EQ(s.x, 111);
  EXPECT_EQ(s.x_remainder, 0);
  mouse_stick_move(&s, 0, 3, 0);
  // Three counts down make only one step here, against two in normal mode.
  EXPECT_EQ(s.y, 111);
}

TEST(MouseStick, ClampsMotionAndPositionAndDoublesFastMoves) {
  MouseStick s;
  mouse_stick_reset(&s, false);
  // Far beyond the range: x stops at 221 and y at 0, the two ends of the stick.
  mouse_stick_move(&s, 20000, -20000, 0);
  EXPECT_EQ(s.x, 221);
  EXPECT_EQ(s.y, 0);
  // Acceleration 1: a move of more than 12 x 8 / 1000 counts doubles.
  mouse_stick_reset(&s, false);
  // The same single count doubles with a third argument of 1 but not with 1000.
  mouse_stick_move(&s, 1, 0, 1);
  EXPECT_EQ(mouse_stick_x(&s), 2);
  mouse_stick_reset(&s, false);
  mouse_stick_move(&s, 1, 0, 1000);
  EXPECT_EQ(mouse_stick_x(&s), 1);
}

TEST(MouseStick, SetPlacesTheStickAndKeepsTheYRemainder) {
  MouseStick s;
  mouse_stick_reset(&s, false);
  // This leaves y_remainder at 8. The set below clamps −200 and 200 to 0 and 221, clears the x
  // remainder planted by hand and keeps the y one.
  mouse_stick_move(&s, 1, 1, 0);
  mouse_stick_move(&s, 0, 0, 0);
  s.x_remainder = 5;
  mouse_stick_set(&s, -200, 200);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 221);
  EXPECT_EQ(s.x_remainder, 0);
  EXPECT_EQ(s.y_remainder, 8);
  mouse_stick_set(&s, 0, 0);
  // Coordinates given to set are offsets from the centre 110, and the accessors report the same
  // offsets back.
  EXPECT_EQ(s.x, 110);
  EXPECT_EQ(s.y, 110);
  mouse_stick_set(&s, -110, 110);
  EXPECT_EQ(mouse_stick_x(&s), -110);
  EXPECT_EQ(mouse_stick_y(&s), 110);
}

TEST(MouseStick, ButtonsFireThenCycleTargets) {
  MouseStick s;
  mouse_stick_reset(&s, false);
  mouse_stick_add_buttons(&s, 2, 1);
  // Left clicks come out first as Space, then right clicks as Enter, then 0 once the queue is
  // empty.
  EXPECT_EQ(mouse_stick_button_key(&s), KEY_SPACE);
  EXPECT_EQ(mouse_stick_button_key(&s), KEY_SPACE);
  EXPECT_EQ(mouse_stick_button_key(&s), KEY_ENTER);
  EXPECT_EQ(mouse_stick_button_key(&s), 0);
  mouse_stick_add_buttons(&s, 1000, 0);
  // A thousand left clicks saturate the pending count at 255.
  EXPECT_EQ(s.left_pending, 255);
}

}  // namespace
