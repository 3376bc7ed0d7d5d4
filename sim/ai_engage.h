// The AI's engagement: an armed object picks a target among the player's
// group, judges range, aspect, skill and chance, tracks it (the player sees
// a radar-tracking warning), checks the line of sight and fires its weapon,
// each state on its own timer, the record's engagement second.
#pragma once

#include <cstdint>

// Engagement states.
constexpr int AI_ENGAGE_LOOK = 0;
constexpr int AI_ENGAGE_CHOSEN = 1;
constexpr int AI_ENGAGE_TRACKING = 2;
constexpr int AI_ENGAGE_FIRED = 3;

// Outcomes of a target choice that found none: 0 not noticed, 1 out of
// reach, 2 far out of reach (or nothing to choose).
int ai_pick_target(int* outcome);
bool ai_can_fire();
int ai_lead_heading();
void ai_launch_warning();
void ai_gun_tracking_start();
// The engagement step of the current object, after its movement.
void ai_engage();

// Whether objects of the class choose targets and fire: AI-driven, with
// rounds and a weapon in one of the two slots the engagement takes. Such an
// object fights the player's side unless the mission puts it on that side
// (a friend), whose objects choose no target.
bool ai_class_attacks(uint16_t cls);
