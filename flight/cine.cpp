/*
 * Runs the cinematic fly-by camera. cine_key starts the mod's camera on Shift+F7, and cine_enter
 * clears the CineState g and picks a first landmark. cine_frame then runs each frame: it measures
 * the followed object's movement, cuts to a new camera point when needed, steps the zoom and aims
 * at the object. Landmarks are world objects whose type name has a priority, cached per descriptor
 * with the type's top height in g_types until cine_cache_clear. When no candidate qualifies, or in
 * high flight, pick_spot places a free point instead. Positions are in 1/256 ft.
 */
#include "flight/cine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/mods.h"
#include "flight/game.h"
#include "flight/game_session.h"
#include "gameimage/exe.h"
#include "render/model.h"
#include "render/world.h"
#include "sim/fmmath.h"

namespace {

constexpr KeyCode KEY_SHIFT_F7 = 0x4102;
constexpr int32_t HIGH_FLIGHT = 640000;  // 2500 ft: above it only spots
// The heading vector has length 1000, so along is the distance ahead in feet x 1000. Example: an
// object 3000 ft straight ahead gives 3000000, inside the range.
constexpr int64_t ALONG_MIN = 2000000, ALONG_MAX = 12000999;  // 2000 .. 12000 ft ahead, x 1000
constexpr int64_t SPOT_AHEAD = 1024000;                     // 4000 ft
constexpr int32_t SPOT_LOW_Y = 3840;                        // 15 ft
constexpr int32_t SPOT_HIGH_DROP = 10240;                   // 40 ft
constexpr int64_t CUT_FAR = 16000, CUT_BEHIND = 1500;       // feet
constexpr int64_t ZOOM_AT[6] = {0, 0, 2000, 4000, 8000, 16000};  // the distance of steps 2..5
// The top used for a descriptor without a model.
constexpr int16_t NO_MODEL_TOP = 10;
constexpr int TYPE_SLOTS = 256;

struct NamePriority {
  const char* name;
  int8_t priority;
};
// Names match exactly, so "oil" does not match "oilgas"; the table lists each separately.
constexpr NamePriority NAMES[] = {
    {"tower", 10},  {"radar", 9},  {"sickle", 9},  {"hammer", 9}, {"s60", 8},     {"s23", 8},     {"hangar", 8},
    {"factory", 7}, {"oilgas", 7}, {"oilbase", 7}, {"oil", 7},    {"bridge", 7},  {"ship", 7},    {"barge", 6},
    {"bunker", 6},  {"camp", 5},   {"hooch", 5},   {"dump", 5},   {"t80", 4},     {"m1", 4},      {"m2", 4},
    {"m113", 4},    {"bmp2", 4},   {"brdm", 4},    {"btr70", 4},  {"truck", 4},   {"tree1", 2},   {"tree2", 2},
    {"forest", 2},
};
// Given to "house1" to "house9" only: "house10" has seven characters and gets 0.
constexpr int HOUSE_PRIORITY = 5;

struct CineType {
  uint16_t desc;  // 0: a free slot
  int8_t priority;
  int16_t top;
};
static_assert(sizeof(CineType) == 6);

CineState g;
CineType g_types[TYPE_SLOTS];

int exact_priority(const char* name) {
  for (const NamePriority& n : NAMES)
    if (std::strcmp(name, n.name) == 0) return n.priority;
  if (std::strlen(name) == 6 && std::strncmp(name, "house", 5) == 0 && name[5] >= '1' && name[5] <= '9')
    return HOUSE_PRIORITY;
  return 0;
}

// The largest |y| of the detailed level of detail (else the coarse one),
// scaled by the model's shift; kept within 16 bits.
int16_t model_top(const Model* m) {
  const ModelLod& lod = m->lod[1].present ? m->lod[1] : m->lod[0];
  int64_t top = 0;
  // The top is the largest |y| of the chosen level of detail's vertices.
  for (const ModelVertex& v : lod.verts) top = std::max<int64_t>(top, std::abs(int32_t(v.y)));
  const int shift = std::clamp<int>(m->scale_shift, -32, 32);
  // The shift is clamped so that shifting a 64-bit value stays defined. Example: top 40 with shift
  // 2 gives 160.
  top = shift >= 0 ? top << shift : top >> -shift;
  return int16_t(std::min<int64_t>(top, INT16_MAX));
}

CineType type_of_model(uint16_t desc) {
  CineType t{desc, 0, NO_MODEL_TOP};
  const Model* m = model_get(desc);
  if (!m) return t;
  t.top = model_top(m);
  // A name of 16 characters or more is cut to 15 by the type table; it
  // names no landmark.
  const uint32_t name_at =
      exe_far_target(exe_ds_word(uint32_t(desc) + EXE_DESC_NAME), exe_ds_word(uint32_t(desc) + EXE_DESC_PARAGRAPH));
  // For a name of 15 or more characters, type_of_model reads the byte at offset 15 of the type
  // table's name; if it is non-zero, the type keeps priority 0.
  if (std::strlen(m->name) >= 15 && exe_byte(name_at + 15) != 0) return t;
  t.priority = int8_t(cine_name_priority(m->name));
  return t;
}

const CineType& type_of(uint16_t desc) {
  // Multiplies, keeps bits 8..15 as the slot and then probes linearly. A free slot is filled from
  // the model and never evicted.
  uint32_t slot = ((uint32_t(desc) * 0x9E37u) >> 8) & 0xFF;
  for (int probe = 0; probe < TYPE_SLOTS; probe++, slot = (slot + 1) & 0xFF) {
    CineType& t = g_types[slot];
    if (t.desc == desc) return t;
    if (t.desc == 0) return t = type_of_model(desc);
  }
  static CineType spare;  // every slot taken by another type
  // The shared spare is recomputed on each call and overwrites the previous result.
  return spare = type_of_model(desc);
}

bool tracing() { return std::getenv("ZR_CINE_TRACE") != nullptr; }

bool is_recent(const WorldObject* o) {
  return std::find(std::begin(g.recent), std::end(g.recent), o) != std::end(g.recent);
}

// The difference is taken in 64 bits and then turned into whole feet: 2560 units give 10 ft.
int64_t feet(int32_t to, int32_t from) { return (int64_t(to) - from) >> 8; }

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The nearest integer to the square root.
int64_t root_rounded(uint64_t v) {
  uint64_t r = 0;
  // Builds the floor root bit by bit; r stays below 2^32, so t * t fits in 64 bits.
  for (uint64_t bit = uint64_t(1) << 31; bit != 0; bit >>= 1) {
    const uint64_t t = r | bit;
    if (t * t <= v) r = t;
  }
  // Rounds up when v - r^2 > r. Examples: v = 20 gives 4 (20 - 16 = 4), v = 21 gives 5.
  return int64_t(v - r * r > r ? r + 1 : r);
}

const char* type_name(uint16_t desc) {
  const Model* m = model_get(desc);
  return m ? m->name : "";
}

void camera_point(int32_t c[3]) {
  if (g.landmark) {
    c[0] = g.landmark->x;
    // The camera sits on the landmark, raised by its top in feet plus 1024 units (4 ft).
    c[1] = clamp32(int64_t(g.landmark->y) + int64_t(g.top) * 256 + 1024);
    c[2] = g.landmark->z;
  } else {
    std::copy(g.spot, g.spot + 3, c);
  }
}

// A spot ahead of the followed object: low, beside its path, or in high
// flight 4000 ft ahead, 300 ft to one side and then the other.
void pick_spot(const WorldObject* p) {
  const bool high = p->y >= HIGH_FLIGHT;
  int64_t base[3] = {p->x, p->y, p->z};
  if (high) {
    const int64_t vx = g.movement[0], vy = g.movement[1], vz = g.movement[2];
    // The measured movement direction is preferred, since it includes climb; before any movement
    // is known, heading and pitch are used.
    if (g.movement_known && (vx != 0 || vz != 0)) {
      // n is the horizontal speed, at least 1. vy is scaled by the same n, so a climbing aircraft
      // lifts the spot.
      const int64_t n = std::max<int64_t>(1, root_rounded(uint64_t(vx * vx) + uint64_t(vz * vz)));
      base[0] += vx * SPOT_AHEAD / n;
      base[1] += vy * SPOT_AHEAD / n;
      base[2] += vz * SPOT_AHEAD / n;
    } else {
      WorldPoint q = {p->x, p->y, p->z};
      math_move_along(&q, int32_t(SPOT_AHEAD), p->pitch, p->heading);
      base[0] = q.x;
      base[1] = q.y;
      base[2] = q.z;
    }
  }
  int16_t ox, oz;
  // High spots alternate 300 ft left and right; low spots sit 2500 ft ahead and 100 ft to the
  // side, turned by the heading.
  if (high) {
    ox = g.side ? 300 : -300;
    oz = 0;
    g.side ^= 1;
  } else {
    ox = 100;
    oz = 2500;
  }
  math_rotate2d(p->heading, &ox, &oz);
  g.spot[0] = clamp32(base[0] + int64_t(ox) * 256);
  // A high spot is 40 ft below the point ahead but never below 15 ft.
  g.spot[1] = high ? clamp32(std::max<int64_t>(base[1] - SPOT_HIGH_DROP, SPOT_LOW_Y)) : SPOT_LOW_Y;
  g.spot[2] = clamp32(base[2] + int64_t(oz) * 256);
  // -1 lets the next frame take the zoom straight from the distance.
  g.zoom_step = -1;
  if (tracing())
    std::fprintf(stderr, "cine: no landmark, a spot at %d,%d,%d\n", g.spot[0] >> 8, g.spot[1] >> 8, g.spot[2] >> 8);
}

}  // namespace

const CineState* cine_state() { return &g; }

int cine_name_priority(const char* name) {
  const int p = exact_priority(name);
  if (p) return p;
  // A name that matches nothing is tried once more without a final "d".
  const size_t n = std::strlen(name);
  // Example: "radard" is retried as "radar" and gets 9; a one-character name is never retried.
  if (n < 2 || name[n - 1] != 'd') return 0;
  return exact_priority(std::string(name, n - 1).c_str());
}

int cine_type_priority(uint16_t desc, int32_t* top) {
  const CineType& t = type_of(desc);
  if (top) *top = t.top;
  return t.priority;
}

void cine_cache_clear() { std::fill(std::begin(g_types), std::end(g_types), CineType{}); }

bool cine_key(GameContext* ctx, KeyCode key) {
  // Only Shift+F7 is taken; it starts the camera of the mod found as "cinematic".
  if (key != KEY_SHIFT_F7) return false;
  game_mod_camera_start(ctx, mods_get(mods_find("cinematic")));
  return true;
}

void cine_enter(GameContext* ctx) {
  // Clears the landmark, the recent list and the movement history, so the first frame measures no
  // movement.
  g = CineState{};
  g.zoom_step = -1;
  if (ctx->view_target) cine_pick_landmark(&ctx->world, ctx->view_target);
}

void cine_pick_landmark(World* world, const WorldObject* p) {
  if (!world || !p) return;
  int64_t fx, fz;
  cine_heading_vector(p, &fx, &fz);
  WorldObject* best = nullptr;
  int64_t best_score = 0;
  int32_t best_top = 0;
  // At or above 2500 ft no landmark is searched for, so best stays null and a spot is used.
  if (p->y < HIGH_FLIGHT) {
    // Bounded by both used and the pool's size.
    for (int k = 0; k < world->used && size_t(k) < world->pool.size(); k++) {
      WorldObject* o = &world->pool[size_t(k)];
      // The followed object, the current landmark and the recent ones are never chosen again.
      if (!o->desc || o == p || o == g.landmark || is_recent(o)) continue;
      int32_t top;
      const int priority = cine_type_priority(o->desc, &top);
      if (priority < 1) continue;
      int64_t score;
      if (!cine_landmark_score(p, o, priority, fx, fz, &score)) continue;
      // On equal scores the earlier object in the pool wins.
      if (!best || score > best_score) {
        best = o;
        best_score = score;
        best_top = top;
      }
    }
  }
  // The old landmark is pushed to the front of recent and the oldest entry is dropped, even when
  // no new landmark is found.
  if (g.landmark) {
    std::copy_backward(g.recent, g.recent + CINE_RECENT - 1, g.recent + CINE_RECENT);
    g.recent[0] = g.landmark;
  }
  g.landmark = best;
  if (!best) {
    pick_spot(p);
    return;
  }
  g.top = best_top;
  g.zoom_step = -1;
  if (tracing())
    std::fprintf(stderr, "cine: %s at %d,%d (top %d)\n", console_printable(type_name(best->desc)).c_str(),
                 best->x >> 8, best->z >> 8, best_top);
}

bool cine_landmark_score(const WorldObject* p, const WorldObject* o, int priority, int64_t fx, int64_t fz,
                         int64_t* score) {
  // 64-bit sums: a far object in a large world overflows 32 bits.
  const int64_t dx = feet(o->x, p->x), dz = feet(o->z, p->z);
  const int64_t along = dx * fx + dz * fz;
  if (along < ALONG_MIN || along > ALONG_MAX) return false;
  const int64_t ahead = along / 1000;
  // lateral is the cross product: the distance in feet from the heading line.
  const int64_t lateral = std::abs(dz * fx - dx * fz) / 1000;
  // The allowed offset grows with distance: 4000 ft ahead allows 1300 ft.
  if (lateral > ahead / 4 + 300) return false;
  *score = int64_t(priority) * 2000 - std::abs(5000 - ahead) / 2 - 2 * lateral;
  return true;
}

void cine_heading_vector(const WorldObject* p, int64_t* fx, int64_t* fz) {
  int16_t x = 0, z = 1000;
  math_rotate2d(p->heading, &x, &z);
  *fx = x;
  *fz = z;
}

int64_t cine_landmark_test(const WorldObject* p, const int32_t camera[3], int64_t* ahead) {
  int64_t fx, fz;
  cine_heading_vector(p, &fx, &fz);
  const int64_t dx = feet(camera[0], p->x), dy = feet(camera[1], p->y), dz = feet(camera[2], p->z);
  *ahead = (dx * fx + dz * fz) / 1000;
  // The rounded 3D distance in feet.
  return root_rounded(uint64_t(dx * dx) + uint64_t(dy * dy) + uint64_t(dz * dz));
}

bool cine_frame(GameContext* ctx, int32_t* position, int32_t* heading, int32_t* pitch, int32_t* roll,
                int32_t* zoom_step) {
  const WorldObject* p = ctx->view_target;
  if (!p) return false;
  // 1. The followed object's movement over the last frame.
  const int32_t now[3] = {p->x, p->y, p->z};
  // Movement is measured only once a previous position is known. The subtraction wraps in 32 bits
  // instead of overflowing.
  if (g.movement_known || g.previous[0] || g.previous[1] || g.previous[2]) {
    for (int a = 0; a < 3; a++) g.movement[a] = int32_t(uint32_t(now[a]) - uint32_t(g.previous[a]));
    g.movement_known = 1;
  }
  std::copy(now, now + 3, g.previous);
  // 2, 3. The camera point; a cut when the aircraft is far or has passed.
  int32_t c[3];
  camera_point(c);
  int64_t ahead;
  int64_t d = cine_landmark_test(p, c, &ahead);
  bool cut = false;
  // A cut happens past 16000 ft, or past 1500 ft once the camera point lies behind the aircraft;
  // the new point is then measured again.
  if (d > CUT_FAR || (d > CUT_BEHIND && ahead < 0)) {
    if (tracing()) std::fprintf(stderr, "cine: cut, ahead %lld dist %lld\n", (long long)ahead, (long long)d);
    cine_pick_landmark(&ctx->world, p);
    camera_point(c);
    d = cine_landmark_test(p, c, &ahead);
    cut = true;
  }
  // 4. The zoom step: up beyond 15 % past the next step's distance, down
  // below 13 % short of its own.
  const int wanted = d < 2000 ? 1 : d < 4000 ? 2 : d < 8000 ? 3 : d >= 16000 ? 5 : 4;
  const int step = g.zoom_step;
  // Hysteresis moves at most one step per frame. Example: at step 2 with d = 4700, wanted is 3 and
  // 4700 > 4600, so the step becomes 3; at d = 4500 it stays 2. From step 3, it drops only below
  // 3480.
  if (step < 1)
    g.zoom_step = wanted;
  else if (wanted > step && d > ZOOM_AT[step + 1] * 115 / 100)
    g.zoom_step = step + 1;
  else if (wanted < step && d < ZOOM_AT[step] * 87 / 100)
    g.zoom_step = step - 1;
  const bool zoomed = g.zoom_step != step;
  // 5. Look at the aircraft.
  const WorldPoint target = {p->x, p->y, p->z}, from = {c[0], c[1], c[2]};
  math_bearing(&target, &from, heading, pitch);
  *roll = 0;
  std::copy(c, c + 3, position);
  *zoom_step = g.zoom_step;
  // True on a cut or a zoom change.
  return cut || zoomed;
}
