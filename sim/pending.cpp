// Stand-ins for simulation parts that are not built yet. Each says once per
// run that it is missing and then answers neutrally: no mission object acts.
#include <cstdio>

#include "sim/ai.h"

AiInputs ai_inputs = {};
AiHooks ai_hooks = {};

namespace {

void not_built(bool* told, const char* what) {
  if (!*told) std::fprintf(stderr, "%s not built yet\n", what);
  *told = true;
}

bool g_ai_told = false;
void ai() { not_built(&g_ai_told, "ai: the AI is"); }

}  // namespace

void ai_init(WorldObject**, int, World*) { ai(); }
void ai_free() {}
void ai_tick() { ai(); }
void ai_event(int, int, int) { ai(); }
void ai_wake_now(int) { ai(); }
void ai_on_node_drawn(WorldObject*, int) {}
AiRecord* ai_record_get(int) { return nullptr; }
void ai_player_speed(int32_t) { ai(); }
void ai_player_crash(int, int32_t) { ai(); }
void ai_player_step() { ai(); }
void ai_trace(FILE*, uint32_t) { ai(); }
void ai_frame_hook() {}
void ai_air_defence_tick() { ai(); }
void ai_alert_on_kill(const int32_t*) { ai(); }
void ai_interceptor_dispatch() { ai(); }
bool ai_player_in_box() { return false; }
