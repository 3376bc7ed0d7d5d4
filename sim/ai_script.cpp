/*
 * Runs the byte-code script of the current object, ai_cur, when ai_script_step receives an event.
 * Each step is a little-endian 16-bit time, an opcode byte and its operands. run_steps moves the
 * script position past a step before acting on it, performs steps that take no time (messages,
 * mission events, key-object destruction, protection flags) in a loop, and stops at the first that
 * sets a movement state, vanishes or ends. Movement steps leave their operands in the record's
 * params plus a resume time, either a second or the on-arrival marker, which ai_script_step checks
 * before running more. Once the position is AI_SCRIPT_ENDED, control passes to ai_tactics.
 */
#include "sim/ai_script.h"

#include <cstring>

#include "core/fixed.h"
#include "render/world.h"
#include "sim/ai_airdef.h"
#include "sim/ai_bridge.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "sim/ai_tactics.h"

namespace {

constexpr int32_t TAKE_OFF_CIRCLE = 38400;  // 150 ft

// The current script: a byte at or past its end reads 0xFF.
struct Script {
  const uint8_t* bytes = nullptr;
  int length = 0;
  // Reads outside the script return 0xFF, the value of AI_OP_END.
  uint8_t at(int k) const { return k >= 0 && k < length ? bytes[k] : 0xFF; }
  uint16_t word(int k) const { return uint16_t(at(k) | (at(k + 1) << 8)); }
  // A stored point coordinate: whole feet in 24 bits, as 1/256 ft.
  int32_t coord(int k) const {
    // Example: bytes 10 27 00 (hex) are 10000 ft, returned as 2560000.
    return fixed_shl32(uint32_t(at(k)) | uint32_t(at(k + 1)) << 8 | uint32_t(at(k + 2)) << 16, 8);
  }
};

// Marks the script ended and hands the object straight to ai_tactics, so it gets a movement state
// in this same call.
void end_script() {
  ai_cur.rec.script_position = AI_SCRIPT_ENDED;
  ai_tactics();
}

// A step that sets a movement state: arrival cleared, resume from the time.
void set_state(uint8_t state, uint16_t time) {
  AiRecord& r = ai_cur.rec;
  r.movement_state = state;
  r.flags = uint8_t(r.flags & ~AI_FLAG_ARRIVED);
  // Times at or above AI_RESUME_ON_ARRIVAL are kept as they are, as markers; smaller ones count
  // seconds from now.
  r.resume = time >= AI_RESUME_ON_ARRIVAL ? time : ai_second_plus(time);
}

void destroy_key_object(int slot) {
  // Only slots 0..4 are read; larger slot numbers do nothing.
  if (slot > 4) return;
  const int id = mission_state.slot_ids[slot];
  const WorldObject* w = ai_world(id);
  // Destroyed already: no second explosion and crater where it lies.
  if (!w || !(w->flags & WOBJ_SHOWN) || ai_destroyed(id)) return;
  const AiRecord* r = ai_record_get(id);
  const uint8_t kind = r ? ai_class_kind(r->cls) : exe_ds_byte(AI_DS_NO_CLASS + EXE_CLASS_KIND);
  // Kinds past helicopter are destroyed and leave a ground effect; the others are deactivated
  // instead.
  const bool destroyed = kind > AI_KIND_HELICOPTER;
  // The object's own step: its copies written back first, so that it ends
  // where this step brought it, and read again after, so that what becomes
  // of it is not written over by them.
  const bool own = id == ai_cur.id;
  if (own) ai_store();
  // The position is copied before either call, so the effect appears where the object stood.
  const int32_t at[3] = {w->x, w->y, w->z};
  if (destroyed) {
    ai_destroy_object(id);
    ai_spawn_ground_effect(at[0], at[2]);
  } else {
    ai_deactivate(id);
  }
  if (own) ai_load(id);
  ai_spawn_effect(at, destroyed ? 1 : 0, 1, id);
}

void show_message(const Script& s, int from) {
  char text[AI_MESSAGE_MAX + 1];
  int n = 0;
  // Copies at most AI_MESSAGE_MAX bytes, stopping at a NUL or the script's end. Any further text
  // is dropped, and the buffer always ends with a NUL.
  for (int k = from; k < s.length && s.bytes[k]; k++)
    if (n < AI_MESSAGE_MAX) text[n++] = char(s.bytes[k]);
  text[n] = 0;
  ai_message(text);
}

// Length of the message step at p: up to and including its NUL, or to the
// end of the script.
int message_length(const Script& s, int p) {
  int k = p + 3;
  while (k < s.length && s.bytes[k]) k++;
  // Example: a step at p with the text "OK" has its NUL at p+5, giving 6. Without a NUL the length
  // runs one past the end, so the next round ends the script.
  return k - p + 1;
}

// Steps from the script position until one sets a movement state, vanishes
// or ends the script.
void run_steps() {
  AiRecord& r = ai_cur.rec;
  Script s;
  s.bytes = ai_script_bytes(r.script_number, &s.length);
  for (;;) {
    const int p = r.script_position;
    // Fewer than three bytes left means there is no opcode, so the script ends.
    if (!s.bytes || p + 2 >= s.length) {
      end_script();
      return;
    }
    const uint16_t time = s.word(p);
    const uint8_t op = s.at(p + 2);
    int length = 3;
    // A step is 3 bytes of time and opcode plus its operands; unknown opcodes take 3 bytes and do
    // nothing.
    switch (op) {
      case AI_OP_FLY_TO: case AI_OP_FLY_TO_SLOWLY: length = 12; break;
      case AI_OP_ROUTE: length = 21; break;
      case AI_OP_LAND: length = 9; break;
      case AI_OP_FORMATION: length = 11; break;
      case AI_OP_DESTROY_KEY: case AI_OP_EVENT: length = 5; break;
      case AI_OP_MESSAGE: length = message_length(s, p); break;
      default: break;
    }
    // The position moves past the step before the step acts, so a step that returns is resumed
    // after, not repeated.
    r.script_position = uint16_t(p + length);
    switch (op) {
      case AI_OP_STOP: case AI_OP_CLIMB_OUT: case AI_OP_WAIT_FOR_PLAYER:
        set_state(op, time);
        return;
      case AI_OP_FLY_TO: case AI_OP_FLY_TO_SLOWLY:
        ai_set_destination(s.coord(p + 3), s.coord(p + 6), s.coord(p + 9));
        set_state(op, time);
        return;
      case AI_OP_ROUTE:
        ai_set_destination(s.coord(p + 3), s.coord(p + 6), s.coord(p + 9));
        // The route's second point keeps only the high 16 bits of x and z and bits 12..19 of y; an
        // x of 2560000 (10000 ft) is stored as 39.
        ai_set_param16(r, 5, uint16_t(uint32_t(s.coord(p + 12)) >> 16));
        r.params[7] = uint8_t(uint32_t(s.coord(p + 15)) >> 12);
        ai_set_param16(r, 8, uint16_t(uint32_t(s.coord(p + 18)) >> 16));
        set_state(op, time);
        return;
      case AI_OP_TAKE_OFF:
        // Take-off: param 0 is the current second plus 10, and params 2 and 6 give a point 150 ft
        // along +z. These are the same values ai_tactics gives a stopped aircraft.
        ai_set_param16(r, 0, uint16_t(ai_inputs.second + 10));
        ai_set_param32(r, 2, ai_cur.pos[0]);
        ai_set_param32(r, 6, fixed_wrap32(int64_t(ai_cur.pos[2]) + TAKE_OFF_CIRCLE));
        set_state(op, time);
        return;
      case AI_OP_LAND:
        ai_set_param32(r, 0, s.coord(p + 3));
        ai_set_param32(r, 4, s.coord(p + 6));
        set_state(op, time);
        return;
      case AI_OP_FORMATION:
        // The eight formation operand bytes are copied raw into params 0..7.
        for (int k = 0; k < 8; k++) r.params[k] = s.at(p + 3 + k);
        set_state(op, time);
        return;
      case AI_OP_TRAIL:
        ai_set_param16(r, 0, 0);
        set_state(op, time);
        return;
      case AI_OP_DESTROY_KEY:
        destroy_key_object(s.word(p + 3));
        if (ai_destroyed(ai_cur.id)) return;  // its own slot: it takes no further part
        break;
      case AI_OP_MESSAGE: show_message(s, p + 3); break;
      case AI_OP_EVENT: ai_mission_event(s.word(p + 3)); break;
      case AI_OP_PROTECT: r.flags |= AI_FLAG_PROTECTED; break;
      case AI_OP_UNPROTECT: r.flags = uint8_t(r.flags & ~AI_FLAG_PROTECTED); break;
      case AI_OP_VANISH:
        // Only the shown flag is cleared; the position already points past this step.
        ai_cur.flags = uint16_t(ai_cur.flags & ~WOBJ_SHOWN);
        return;
      case AI_OP_END:
        end_script();
        return;
      default: break;
    }
  }
}

}  // namespace

void ai_script_step(int event) {
  AiRecord& r = ai_cur.rec;
  // Any event first clears the wake time and the sleep counter.
  r.wake = 0;
  ai_cur.sleep = 0;
  // Movement states 1 and 7 ignore events: 7 is what destruction sets below, and 1 is what
  // ai_tactics gives sites.
  if (r.movement_state == 1 || r.movement_state == 7) return;
  switch (event) {
    case AI_EVENT_ABORT:
      if (r.flags & AI_FLAG_ABORT_ENDS) r.script_position = AI_SCRIPT_ENDED;
      // An abort then acts as a tactics event: only an ended script hands over to ai_tactics.
      [[fallthrough]];
    case AI_EVENT_TACTICS:
      if (r.script_position == AI_SCRIPT_ENDED) ai_tactics();
      return;
    case AI_EVENT_HIT:
      if (r.flags & AI_FLAG_HIT_ENDS) r.script_position = AI_SCRIPT_ENDED;
      // A hit is then handled like a timer event, which goes on to ai_tactics at once if the hit
      // ended the script.
      event = AI_EVENT_TIMER;
      break;
    case AI_EVENT_DESTROYED:
      // Destruction ends the script and sets state 7, resuming on arrival. Helicopters keep their
      // heading and pitch in params 4 and 6, and params 0..3 hold the time.
      r.script_position = AI_SCRIPT_ENDED;
      r.movement_state = 7;
      r.resume = AI_RESUME_ON_ARRIVAL;
      if (ai_cur.kind == AI_KIND_HELICOPTER) {
        ai_set_param16(r, 4, uint16_t(ai_cur.heading));
        ai_set_param16(r, 6, uint16_t(ai_cur.pitch));
      }
      ai_set_param32(r, 0, ai_inputs.time);
      return;
    case AI_EVENT_GO_HOME:
      // Going home applies only to ended scripts of kinds up to helicopter. The nearest airfield's
      // built-in script starts at its first step at once, with the abort and hit endings cleared
      // so they cannot cut it short; with no airfield, ai_tactics decides.
      if (r.script_position == AI_SCRIPT_ENDED && ai_cur.kind <= AI_KIND_HELICOPTER) {
        const int field = ai_nearest_airfield(ai_cur.pos, false);
        if (field < 0) {
          ai_tactics();
        } else {
          r.script_number = uint16_t(ai_builtin_first() + field);
          r.script_position = 0;
          r.resume = 0;
          r.flags = uint8_t(r.flags & ~(AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS));
        }
      }
      return;
    default: break;
  }
  if (r.script_position == AI_SCRIPT_ENDED) {
    ai_tactics();
    return;
  }
  // An arrival event runs steps early only when the object waits on arrival; otherwise steps run
  // once the second reaches resume.
  const bool arrival = event == AI_EVENT_ARRIVED && r.resume == AI_RESUME_ON_ARRIVAL;
  if (ai_inputs.second < r.resume && !arrival) return;
  run_steps();
}
