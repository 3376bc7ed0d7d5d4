#include "sim/ai.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/fixed.h"
#include "render/world.h"
#include "sim/ai_airdef.h"
#include "sim/ai_behave.h"
#include "sim/ai_bridge.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "sim/ai_script.h"

AiInputs ai_inputs = {};
AiHooks ai_hooks = {};
AiCurrent ai_cur = {};
uint16_t (*ai_record_address)(int id) = ai_object_record_address;

namespace {

constexpr uint16_t CLASS_KIND_KEEPS_STATIC = 5;
constexpr uint16_t WOBJ_RENDER_BIT = WOBJ_LISTED;  // the renderer's own bit 3
constexpr int32_t BUILTIN_APPROACH = 2560000;  // 10000 ft short of the airfield
constexpr int32_t BUILTIN_TOUCHDOWN = 256000;  // 1000 ft short
constexpr int32_t BUILTIN_HEIGHT_FT = 1000;
constexpr int32_t PLAYER_UNTIMED_CRASH = 0x7FF000;

struct AiState {
  std::vector<AiRecord> records;  // by mission id, n + 1
  std::vector<uint8_t> active;
  std::vector<uint8_t> destroyed;  // by mission id
  int count = 0;
  // The wake list: next in the records, the rest beside them.
  uint16_t head = 0;
  std::vector<uint16_t> prev;
  std::vector<uint8_t> listed;
  bool bulk = false;
  WorldObject** objects = nullptr;
  const WorldObject* pool_first = nullptr;
  std::vector<uint16_t> scene_map;  // mission id by pool index
  uint8_t dormant_switch = 1;
  uint8_t skill[6] = {};
  std::vector<uint16_t> interceptors;
  std::vector<std::vector<uint8_t>> scripts;
  // A formation leader is promoted at most once an ai_tick.
  std::vector<uint32_t> promoted;
  uint32_t tick_stamp = 0;
  std::vector<uint16_t> ran, merged;
};
AiState g;

bool valid(int id) { return id >= 1 && id <= g.count; }

void changed(int id) {
  if (ai_hooks.object_changed) ai_hooks.object_changed(id);
}

// --- the wake list ----------------------------------------------------------

void link(int id, uint16_t before_prev, uint16_t before) {
  AiRecord& r = g.records[size_t(id)];
  r.next = before;
  g.prev[size_t(id)] = before_prev;
  if (before_prev)
    g.records[before_prev].next = uint16_t(id);
  else
    g.head = uint16_t(id);
  if (before) g.prev[before] = uint16_t(id);
  g.listed[size_t(id)] = 1;
}

void unlink(int id) {
  if (!g.listed[size_t(id)]) return;
  AiRecord& r = g.records[size_t(id)];
  const uint16_t p = g.prev[size_t(id)], n = r.next;
  if (p)
    g.records[p].next = n;
  else
    g.head = n;
  if (n) g.prev[n] = p;
  r.next = 0;
  g.prev[size_t(id)] = 0;
  g.listed[size_t(id)] = 0;
}

// Before the first object whose wake second is the same or later, so that
// of equal seconds the one inserted last runs first; at the front in the
// bulk mode.
void wake_insert(int id) {
  if (g.bulk) {
    link(id, 0, g.head);
    return;
  }
  const uint16_t wake = g.records[size_t(id)].wake;
  uint16_t p = 0, n = g.head;
  while (n && g.records[n].wake < wake) {
    p = n;
    n = g.records[n].next;
  }
  link(id, p, n);
}

// The list rebuilt in the given order.
void relink(const std::vector<uint16_t>& order) {
  g.head = 0;
  uint16_t p = 0;
  for (uint16_t id : order) {
    g.records[id].next = 0;
    link(id, p, 0);
    p = id;
  }
}

bool waits_after(uint16_t from, uint16_t id) {
  for (uint16_t k = g.records[from].next; k; k = g.records[k].next)
    if (k == id) return true;
  return false;
}

// The objects that ran, as inserting them one by one would have sorted them,
// merged into the waiting list: each goes before the waiting objects whose
// wake second is the same or later.
void merge_ran() {
  std::reverse(g.ran.begin(), g.ran.end());
  std::stable_sort(g.ran.begin(), g.ran.end(),
                   [](uint16_t a, uint16_t b) { return g.records[a].wake < g.records[b].wake; });
  // One put back in the meantime stays where it went.
  std::erase_if(g.ran, [](uint16_t id) { return g.listed[id] != 0; });
  g.merged.clear();
  size_t k = 0;
  for (uint16_t w = g.head; w; w = g.records[w].next) {
    while (k < g.ran.size() && g.records[g.ran[k]].wake <= g.records[w].wake) g.merged.push_back(g.ran[k++]);
    g.merged.push_back(w);
  }
  while (k < g.ran.size()) g.merged.push_back(g.ran[k++]);
  relink(g.merged);
}

// --- set-up ------------------------------------------------------------------

void put24(std::vector<uint8_t>& s, int32_t number) {
  for (int k = 0; k < 3; k++) s.push_back(uint8_t(uint32_t(number) >> (8 * k)));
}

// Back to airfield slot k: approach 10000 ft short at 1000 ft, land 1000 ft
// short, stand for 30 s, vanish.
std::vector<uint8_t> builtin_script(int slot) {
  int32_t x = 0, z = 0;
  if (slot < std::min(mission_state.airfield_count, MISSION_AIRFIELDS)) {
    x = mission_state.airfields[slot].x;
    z = mission_state.airfields[slot].z;
  }
  std::vector<uint8_t> s;
  s.insert(s.end(), {0xFE, 0xFF, 2});
  put24(s, x >> 8);
  put24(s, BUILTIN_HEIGHT_FT);
  put24(s, fixed_wrap32(int64_t(z) - BUILTIN_APPROACH) >> 8);
  s.insert(s.end(), {0xFE, 0xFF, 11});
  put24(s, x >> 8);
  put24(s, fixed_wrap32(int64_t(z) - BUILTIN_TOUCHDOWN) >> 8);
  s.insert(s.end(), {30, 0, 0, 0xFE, 0xFF, 0xFE, 0xFE, 0xFF, 0xFF});
  return s;
}

// The fields of an AI-driven class: armed, slot 0 with its rounds, no script.
void driven_fields(AiRecord& r, uint8_t first_second) {
  r.engagement_second = first_second;
  r.flags = AI_FLAG_ARMED;
  r.rounds = ai_class_rounds(r.cls, 0);
  r.script_number = 0;
  r.script_position = AI_SCRIPT_ENDED;
  r.resume = AI_RESUME_NEVER;
}

// The object no longer tracks the player nor aims at its target.
void drop_target(AiRecord& r) {
  ai_stop_tracking(&r);
  r.target = 0;
}

// The world flags of an object of the class the AI takes over.
void init_world_flags(WorldObject* w, uint16_t cls, uint16_t desc, bool brains) {
  uint16_t f = uint16_t(exe_ds_word(uint32_t(cls) + AI_CLASS_FLAGS) | WOBJ_SHOWN | AI_WOBJ_SIMULATED);
  if (ai_class_kind(cls) != CLASS_KIND_KEEPS_STATIC) f = uint16_t(f & ~WOBJ_STATIC);
  f = uint16_t(f | exe_ds_word(uint32_t(desc) + AI_DESC_FLAGS));
  if (!brains && w->heading == 0 && w->pitch == 0 && w->roll == 0) f |= WOBJ_NO_ROTATION;
  w->flags = uint16_t((f & ~WOBJ_RENDER_BIT) | (w->flags & WOBJ_RENDER_BIT));
}

// A performance word of the class: only aircraft and vehicles read those
// past the turn rate; the rest have none.
uint16_t performance_word(uint16_t cls, int k) {
  if (k != AI_PERF_TURN && ai_class_kind(cls) > AI_KIND_VEHICLE) return 0;
  return exe_ds_word(uint32_t(exe_ds_word(uint32_t(cls) + AI_CLASS_PERFORMANCE)) + 2u * uint32_t(k));
}

// Records, activity and the schedule's links for mission ids 1..count.
void size_records(int count) {
  g.count = count;
  g.records.assign(size_t(count) + 1, AiRecord{});
  g.active.assign(size_t(count) + 1, 0);
  g.destroyed.assign(size_t(count) + 1, 0);
  g.prev.assign(size_t(count) + 1, 0);
  g.listed.assign(size_t(count) + 1, 0);
  g.promoted.assign(size_t(count) + 1, 0);
}

// A script's step that sends a mission event, in a run of one object alone.
struct ScriptRun {
  int event = -1;
  int second = -1;  // when it was first sent; -1 not yet
};
ScriptRun g_run;

void run_event(int number) {
  if (number == g_run.event && g_run.second < 0) g_run.second = ai_inputs.second;
}

// Nothing the object does in such a run reaches the rest of the game.
const AiBridges RUN_BRIDGES = {
    [](uint16_t, int, int32_t, const int32_t*, int, int, int) { return 0; },
    [](uint16_t, int) {},
    [](uint16_t) {},
    [](const int32_t*, bool, bool) {},
    [](const int32_t*, int) {},
    [](int32_t, int32_t) {},
    [](int) {},
    [](int) {},
    [](const char*, int) {},
    [](uint16_t) {},
    [](int) {},
    [](int) { return true; },
    run_event,
};

}  // namespace

// --- records and the current object -----------------------------------------------

int ai_count() { return g.count; }
AiRecord* ai_rec(int id) { return valid(id) ? &g.records[size_t(id)] : nullptr; }
bool ai_active(int id) { return valid(id) && g.active[size_t(id)]; }
WorldObject* ai_world(int id) { return valid(id) && g.objects ? g.objects[id] : nullptr; }
uint8_t ai_skill(int n) { return n >= 0 && n < 6 ? g.skill[n] : 0; }
int ai_interceptor_count() { return int(g.interceptors.size()); }
int ai_interceptor_at(int k) { return k >= 0 && k < ai_interceptor_count() ? g.interceptors[size_t(k)] : 0; }
int ai_builtin_first() { return 1; }

const uint8_t* ai_script_bytes(int number, int* length) {
  if (number < 1 || number > int(g.scripts.size())) {
    *length = 0;
    return nullptr;
  }
  const std::vector<uint8_t>& s = g.scripts[size_t(number - 1)];
  *length = int(s.size());
  return s.data();
}

bool ai_ds_inside(uint32_t ds) { return uint64_t(EXE_DS_BASE) + (ds & 0xFFFF) < exe_image.size; }

void ai_load(int id) {
  AiCurrent& c = ai_cur;
  c.id = id;
  const AiRecord& r = g.records[size_t(id)];
  if (r.flags & AI_FLAG_SHORT) {
    // A short record has nothing stored past its target: a script never runs.
    c.rec = AiRecord{};
    std::memcpy(&c.rec, &r, AI_SHORT_RECORD);
    c.rec.script_number = 0;
    c.rec.script_position = AI_SCRIPT_ENDED;
  } else {
    c.rec = r;
  }
  const WorldObject* w = ai_world(id);
  if (w) {
    c.desc = w->desc;
    c.flags = uint16_t(w->flags & ~WOBJ_RENDER_BIT);
    c.pos[0] = w->x;
    c.pos[1] = w->y;
    c.pos[2] = w->z;
    const bool turns = !(w->flags & WOBJ_NO_ROTATION);
    c.heading = turns ? w->heading : 0;
    c.pitch = turns ? w->pitch : 0;
    c.roll = turns ? w->roll : 0;
  } else {
    c.desc = 0;
    c.flags = 0;
    c.pos[0] = c.pos[1] = c.pos[2] = 0;
    c.heading = c.pitch = c.roll = 0;
  }
  c.kind = ai_class_kind(c.rec.cls);
  c.ai_flags = ai_class_ai(c.rec.cls);
  for (int k = 0; k < 6; k++) c.perf[k] = performance_word(c.rec.cls, k);
}

uint16_t ai_class_top_speed(uint16_t cls) { return performance_word(cls, AI_PERF_MAX); }

void ai_store() {
  const AiCurrent& c = ai_cur;
  AiRecord& r = g.records[size_t(c.id)];
  const uint16_t next = r.next;
  std::memcpy(&r, &c.rec, (c.rec.flags & AI_FLAG_SHORT) ? AI_SHORT_RECORD : sizeof(AiRecord));
  r.next = next;  // the schedule's own field
  if (WorldObject* w = ai_world(c.id)) {
    w->desc = c.desc;
    w->flags = uint16_t((c.flags & 0xFF & ~WOBJ_RENDER_BIT) | (c.flags & 0xFF00) | (w->flags & WOBJ_RENDER_BIT));
    w->x = c.pos[0];
    w->y = c.pos[1];
    w->z = c.pos[2];
    if (!(c.flags & WOBJ_NO_ROTATION)) {
      w->heading = int16_t(c.heading);
      w->pitch = int16_t(c.pitch);
      w->roll = int16_t(c.roll);
    }
  }
  changed(c.id);
}

void ai_record_init(int id, uint16_t cls, uint8_t first_second) {
  if (!valid(id)) return;
  unlink(id);
  AiRecord& r = g.records[size_t(id)];
  std::memset(reinterpret_cast<uint8_t*>(&r) + 4, 0, sizeof(AiRecord) - 4);
  g.active[size_t(id)] = 1;
  g.destroyed[size_t(id)] = 0;  // an aircraft shot down, fallen and hidden, sent up again
  r.cls = cls;
  r.index = uint16_t(id);
  r.hit_points = exe_ds_byte(uint32_t(cls) + AI_CLASS_HIT_POINTS);
  if (ai_class_ai(cls) & AI_CLASS_DRIVEN) driven_fields(r, first_second);
}

// The direction of (dx, dz): 0 toward +z, then 1, 2 toward +x, 3, 4 toward
// -z, 5, 6 toward -x, 7.
int ai_octant_of(int32_t dx, int32_t dz) {
  const int64_t x = dx, z = dz;
  if (x < 0 && z < 0) return 4 + (-x >= -z);
  if (x < 0) return 6 + (-x < z);
  if (z < 0) return 2 + (x < -z);
  return x >= z ? 1 : 0;
}

void ai_set_destination(int32_t x, int32_t y, int32_t z) {
  AiRecord& r = ai_cur.rec;
  ai_set_param16(r, 0, uint16_t(uint32_t(x) >> 16));
  r.params[2] = uint8_t(uint32_t(y) >> 12);
  ai_set_param16(r, 3, uint16_t(uint32_t(z) >> 16));
  r.flags = uint8_t(r.flags & ~AI_FLAG_ARRIVED);
  const int32_t dx = fixed_wrap32(int64_t(int32_t(uint32_t(x) & 0xFFFF0000u)) - ai_cur.pos[0]);
  const int32_t dz = fixed_wrap32(int64_t(int32_t(uint32_t(z) & 0xFFFF0000u)) - ai_cur.pos[2]);
  // Recorded a good quarter turn on, so that arrival is the destination
  // seen from behind.
  r.octant = uint8_t((ai_octant_of(dx, dz) + 3) & 7);
}

void ai_stop_tracking(const AiRecord* r) {
  if (r->target == 1 && (r->engagement_state == 2 || r->engagement_state == 3))
    ai_threat_tracking_add(ai_class_weapon(r->cls, r->weapon_slot), -1);
}

void ai_wake_remove(int id) {
  if (valid(id)) unlink(id);
}

void ai_wake_reinsert(int id) {
  if (!valid(id)) return;
  unlink(id);
  wake_insert(id);
}

// --- the interface ------------------------------------------------------------------

void ai_scene_map_build(WorldObject** objects, int count, const World* scene) {
  g.objects = objects;
  g.pool_first = scene && !scene->pool.empty() ? scene->pool.data() : nullptr;
  g.scene_map.assign(scene ? scene->pool.size() : 0, 0);
  for (int id = 1; id <= count && objects; id++) {
    const WorldObject* o = objects[id];
    if (o && g.pool_first && o >= g.pool_first && o < g.pool_first + g.scene_map.size())
      g.scene_map[size_t(o - g.pool_first)] = uint16_t(id);
  }
  ai_obstacle_grid_build(scene);
}

void ai_init(WorldObject** objects, int count, World* scene) {
  ai_free();
  count = std::clamp(count, 0, MISSION_MAX_OBJECTS);
  size_records(count);
  ai_scene_map_build(objects, count, scene);
  ai_cur = AiCurrent{};
  ai_airdef_reset();
  g.dormant_switch = mission_state.e35f;
  const uint32_t row = uint32_t(std::clamp(ai_year(), 0, 2) * 15 + std::clamp(ai_inputs.time_of_day, 0, 4) * 3);
  for (int k = 0; k < 3; k++) {
    g.skill[k] = exe_byte(AI_SKILL_BYTES + 45 + row + uint32_t(k));
    g.skill[3 + k] = exe_byte(AI_SKILL_BYTES + row + uint32_t(k));
  }

  for (int id = count; id >= 3; id--) {
    const MissionObject* m = mission_object(id);
    if (m && m->global == 1 && ai_world(id)) g.interceptors.push_back(uint16_t(id));
  }
  for (int id = 2; id >= 1; id--)
    if (ai_world(id)) g.interceptors.push_back(uint16_t(id));

  for (int slot = 0; slot < AI_BUILTIN_SCRIPTS; slot++) g.scripts.push_back(builtin_script(slot));
  for (int id = 3; id <= count; id++)
    if (const MissionObject* m = mission_object(id); m && m->cls && ai_world(id))
      init_world_flags(ai_world(id), m->cls, m->desc, m->brains);

  if (WorldObject* p = ai_world(1)) {
    AiRecord& r = g.records[1];
    g.active[1] = 1;
    r.cls = AI_PLAYER_CLASS;
    r.index = 1;
    r.hit_points = exe_ds_byte(AI_PLAYER_CLASS + AI_CLASS_HIT_POINTS);
    driven_fields(r, 0);
    p->flags |= AI_WOBJ_SIMULATED;
  }

  // The scripts' first steps run at once, in game second 0.
  const int32_t time = ai_inputs.time;
  const uint16_t second = ai_inputs.second;
  ai_inputs.time = 0;
  ai_inputs.second = 0;
  g.bulk = true;
  g.head = 0;
  for (int id = 3; id <= count; id++) {
    const MissionObject* m = mission_object(id);
    if (!m || m->brains != 1 || !ai_world(id)) continue;
    ai_record_init(id, m->cls, m->random2);
    AiRecord& r = g.records[size_t(id)];
    if (m->type == MISSION_TYPE_SCATTERED && ai_class_kind(m->cls) > 3) r.flags |= AI_FLAG_SHORT;
    r.wake = m->random1;
    wake_insert(id);
    if (m->script && m->script_length > 0) {
      g.scripts.emplace_back(m->script, m->script + m->script_length);
      r.script_number = uint16_t(g.scripts.size());
      r.script_position = 0;
      r.resume = 0;
    }
    ai_event(id, AI_EVENT_TIMER, 0);
    r.flags = uint8_t(r.flags | (m->flags & (AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS)));
  }
  g.bulk = false;
  std::vector<uint16_t> order;
  for (uint16_t k = g.head; k; k = g.records[k].next) order.push_back(k);
  for (uint16_t k : order) g.listed[k] = 0;
  g.head = 0;
  for (uint16_t k : order) wake_insert(k);
  ai_inputs.time = time;
  ai_inputs.second = second;
}

int ai_script_event_second(const AiScriptRun& run) {
  // The flight's AI is set aside and comes back as it was.
  AiState flight = std::move(g);
  const AiCurrent current = ai_cur;
  const AiInputs inputs = ai_inputs;
  const AiBridges bridges = ai_bridges;
  const AiHooks hooks = ai_hooks;
  g = AiState{};
  ai_bridges = RUN_BRIDGES;
  ai_hooks = AiHooks{};
  ai_inputs = AiInputs{};
  g_run = {run.event, -1};

  // As the flight's set-up makes it: the first mission id after the
  // player's two, its script's first steps run in game second 0.
  constexpr int ID = 3;
  size_records(ID);
  WorldObject object{};
  object.desc = run.desc;
  object.x = run.position[0];
  object.y = run.position[1];
  object.z = run.position[2];
  object.heading = int16_t(run.heading);
  WorldObject* objects[ID + 1] = {nullptr, nullptr, nullptr, &object};
  g.objects = objects;
  init_world_flags(&object, run.cls, run.desc, ai_class_ai(run.cls) & AI_CLASS_DRIVEN);
  ai_record_init(ID, run.cls, 0);
  g.scripts.emplace_back(run.script, run.script + run.length);
  AiRecord& r = g.records[ID];
  r.script_number = uint16_t(g.scripts.size());
  r.script_position = 0;
  r.resume = 0;
  wake_insert(ID);
  ai_event(ID, AI_EVENT_TIMER, 0);

  // Frames of the run's length, the schedule stepping it in the first frame
  // of its wake second, as the flight does; the frames between change
  // nothing.
  const int32_t frame = std::max(run.frame_ticks, 1);
  int32_t time = 0;
  while (g_run.second < 0 && g.head == ID && g.records[ID].script_position != AI_SCRIPT_ENDED) {
    const int64_t due = (int64_t(g.records[ID].wake) * 256 + frame - 1) / frame * frame;
    const int64_t next = std::max<int64_t>(int64_t(time) + frame, due);
    if ((next >> 8) > run.last_second) break;
    time = int32_t(next);
    ai_inputs.time = time;
    ai_inputs.second = uint16_t(time >> 8);
    ai_inputs.step = uint16_t(frame);
    ai_tick();
  }
  const int second = g_run.second;

  g = std::move(flight);
  ai_cur = current;
  ai_inputs = inputs;
  ai_bridges = bridges;
  ai_hooks = hooks;
  return second;
}

void ai_free() {
  g = AiState{};
  ai_obstacle_grid_free();
}

void ai_tick() {
  if (g.count == 0 || !g.head) return;
  g.tick_stamp++;
  g.ran.clear();
  while (g.head) {
    const uint16_t a = g.head;
    AiRecord& r = g.records[a];
    if (g.active[a] && r.wake > ai_inputs.second) break;
    if (g.active[a] && r.movement_state == 21) {
      // A follower lets its leader run first; two followers naming each
      // other would otherwise swap places for ever.
      const uint16_t leader = ai_param16(r, 0);
      if (ai_active(leader) && g.promoted[leader] != g.tick_stamp && waits_after(a, leader)) {
        g.promoted[leader] = g.tick_stamp;
        unlink(leader);
        g.records[leader].wake = 0;
        link(leader, 0, a);
        continue;
      }
    }
    unlink(a);
    // A wreck its own destroy step made ran with the others: it leaves here.
    if (!g.active[a]) continue;
    ai_load(a);
    const WorldObject* w = ai_world(a);
    if (!w || (w->flags & (WOBJ_SHOWN | AI_WOBJ_SIMULATED)) != (WOBJ_SHOWN | AI_WOBJ_SIMULATED)) {
      ai_deactivate(a);
      continue;
    }
    const uint8_t ai = ai_cur.ai_flags;
    if (!(ai & AI_CLASS_DRIVEN)) continue;
    if (!((ai & AI_CLASS_BIT1) && g.dormant_switch == 0)) ai_behave();
    ai_store();
    g.ran.push_back(a);
  }
  merge_ran();
}

void ai_event(int id, int event, int delay_seconds) {
  if (!ai_active(id) || g.destroyed[size_t(id)]) return;
  ai_load(id);
  ai_script_step(event);
  ai_store();
  if (event == AI_EVENT_DESTROYED) ai_object_destroyed(id);
  // A wreck, by the event or by its own destroy step, has left the AI.
  if (!g.active[size_t(id)]) return;
  WorldObject* w = ai_world(id);
  if (w && (w->flags & WOBJ_SHOWN)) {
    g.records[size_t(id)].wake = uint16_t(ai_inputs.second + delay_seconds);
    if (!g.bulk) ai_wake_reinsert(id);
  } else {
    ai_deactivate(id);
  }
}

void ai_wake_now(int id) {
  if (!ai_active(id)) return;
  const WorldObject* w = ai_world(id);
  AiRecord& r = g.records[size_t(id)];
  if (!w || !(w->flags & AI_WOBJ_SIMULATED) || !(ai_class_ai(r.cls) & AI_CLASS_DRIVEN)) return;
  r.wake = 0;
  r.last_run = uint16_t(uint32_t(ai_inputs.time));
  if (g.listed[size_t(id)] && g.head != id) {
    unlink(id);
    link(id, 0, g.head);
  }
}

void ai_on_node_drawn(WorldObject* object, int) {
  if (!g.pool_first || object < g.pool_first || object >= g.pool_first + g.scene_map.size()) return;
  if (const uint16_t owner = g.scene_map[size_t(object - g.pool_first)]) ai_wake_now(owner);
}

AiRecord* ai_record_get(int id) { return ai_active(id) ? &g.records[size_t(id)] : nullptr; }

int ai_target_of(int id) { return ai_active(id) ? g.records[size_t(id)].target : -1; }

int ai_wake_list_head() { return g.head; }

void ai_deactivate(int id) {
  WorldObject* w = ai_world(id);
  if (!w) return;
  if ((w->flags & AI_WOBJ_SIMULATED) && g.active[size_t(id)]) drop_target(g.records[size_t(id)]);
  w->flags = uint16_t(w->flags & ~WOBJ_SHOWN);
  changed(id);
}

void ai_object_destroyed(int id) {
  // The player's record is the flight loop's to drive.
  if (id == 1 || !valid(id) || g.destroyed[size_t(id)]) return;
  g.destroyed[size_t(id)] = 1;
  if (!g.active[size_t(id)]) return;
  AiRecord& r = g.records[size_t(id)];
  drop_target(r);
  r.engagement_state = 0;
  if (r.movement_state == 7) return;  // the fall goes on to the ground
  unlink(id);
  g.active[size_t(id)] = 0;
}

bool ai_destroyed(int id) { return valid(id) && g.destroyed[size_t(id)] != 0; }

uint16_t ai_object_record_address(int id) { return uint16_t(id * 67 + 16); }

void ai_player_speed(int32_t speed) {
  if (ai_active(1) && g.records[1].movement_state != 7) g.records[1].speed = speed;
}

void ai_player_crash(int timed, int32_t speed) {
  if (!ai_active(1)) return;
  g.records[1].speed = speed;
  ai_load(1);
  AiRecord& r = ai_cur.rec;
  r.movement_state = 7;
  ai_set_param32(r, 0, timed ? ai_inputs.time : PLAYER_UNTIMED_CRASH);
  ai_set_param16(r, 4, uint16_t(ai_cur.heading));
  ai_set_param16(r, 6, uint16_t(ai_cur.pitch));
  if (r.speed < 0) {
    r.speed = fixed_wrap32(-int64_t(r.speed));
    ai_cur.heading = ai_angle_norm(ai_cur.heading + 1440);
  }
  ai_store();
}

void ai_player_step() {
  if (!ai_active(1)) return;
  ai_load(1);
  ai_cur.rec.last_run = uint16_t(uint32_t(ai_inputs.time) - ai_inputs.step);
  ai_behave();
  ai_store();
}

void ai_trace(FILE* stream, uint32_t frame) {
  for (int id = 1; id <= g.count; id++) {
    const WorldObject* w = ai_world(id);
    if (!(g.active[size_t(id)] & 1) || !w) continue;
    const AiRecord& r = g.records[size_t(id)];
    std::fprintf(stream,
                 "ai: f %u obj %d cls %04x kind %d st %02x eng %d flags %04x pos %d,%d,%d yaw %d spd %d tgt %d "
                 "wake %d\n",
                 frame, id, r.cls, ai_class_kind(r.cls), r.movement_state, r.engagement_state, w->flags, w->x >> 8,
                 w->y >> 8, w->z >> 8, w->heading, r.speed >> 8, r.target, r.wake);
  }
}
