// Runs the single-instruction cases recorded on a real 8086 (tests/data/cpu8086)
// through cpu_step, each case twice: once on the direct path and once with
// hooks set (memory check and histogram, or one of them, and the trace in
// turn from case to case), which must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gameimage/cpu.h"
#include "tests/support/test_support.h"

namespace {

// ---- A small JSON reader, enough for the vector files ----------------------

struct Json {
  enum Kind { NUL, BOOL, NUM, STR, ARR, OBJ };
  Kind kind = NUL;
  int64_t num = 0;
  std::string str;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* get(const char* key) const {
    for (const auto& m : members)
      if (m.first == key) return &m.second;
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool parse(Json& out) {
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  const char* p_;
  const char* end_;

  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) p_++;
  }
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool string(std::string& out) {
    if (p_ >= end_ || *p_ != '"') return false;
    p_++;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\') {
        if (++p_ >= end_) return false;
        char c = *p_;
        out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);  // \uXXXX does not occur
      } else {
        out.push_back(*p_);
      }
      p_++;
    }
    if (p_ >= end_) return false;
    p_++;
    return true;
  }
  bool value(Json& out, int depth) {
    if (depth > 64) return false;
    skip_space();
    if (p_ >= end_) return false;
    char c = *p_;
    if (c == '{') {
      out.kind = Json::OBJ;
      p_++;
      skip_space();
      if (p_ < end_ && *p_ == '}') return ++p_, true;
      for (;;) {
        skip_space();
        out.members.emplace_back();
        if (!string(out.members.back().first)) return false;
        skip_space();
        if (p_ >= end_ || *p_++ != ':') return false;
        if (!value(out.members.back().second, depth + 1)) return false;
        skip_space();
        if (p_ >= end_) return false;
        if (*p_ == ',') {
          p_++;
          continue;
        }
        return *p_++ == '}';
      }
    }
    if (c == '[') {
      out.kind = Json::ARR;
      p_++;
      skip_space();
      if (p_ < end_ && *p_ == ']') return ++p_, true;
      for (;;) {
        out.items.emplace_back();
        if (!value(out.items.back(), depth + 1)) return false;
        skip_space();
        if (p_ >= end_) return false;
        if (*p_ == ',') {
          p_++;
          continue;
        }
        return *p_++ == ']';
      }
    }
    if (c == '"') {
      out.kind = Json::STR;
      return string(out.str);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      out.kind = Json::NUM;
      bool neg = c == '-';
      if (neg) p_++;
      if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
      int64_t v = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        if (v > (int64_t(1) << 50)) return false;
        v = v * 10 + (*p_++ - '0');
      }
      if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;  // integers only
      out.num = neg ? -v : v;
      return true;
    }
    out.kind = Json::BOOL;
    if (literal("true")) return out.num = 1, true;
    if (literal("false")) return true;
    out.kind = Json::NUL;
    return literal("null");
  }
};

bool read_plain(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

const std::string& vector_dir() {
  static const std::string dir = std::string(ZR_TESTDATA_DIR) + "/cpu8086";
  return dir;
}

// ---- What the interpreter does differently from the chip --------------------
//
// | cases                                   | handling | why                                              |
// |-----------------------------------------|----------|--------------------------------------------------|
// | 2F 37 3F 62-67 6C-6F C8 CE D4 D5 D6     | error 1  | not in the instruction set (DAS, AAA, AAS, the   |
// | D8-DF, FE /2-/7, FF /7                  |          | 8086's aliases, string I/O, ENTER, INTO, AAM,    |
// |                                         |          | AAD, SALC, escapes, bad group reg fields)        |
// | 60 61 68 69 6A 6B C0 C1 C9              | skipped  | 80186 forms where the 8086 has aliases; own cases |
// | D0-D3 /6                                | skipped  | SETMO on the 8086; here it is SAL (= SHL)        |
// | D2 D3 with CL above 31                  | skipped  | the count is masked to 5 bits                    |
// | 8F /1-/7, C6 /1-/7, C7 /1-/7            | skipped  | undefined on the 8086; here POP and MOV          |
// | 54, FF /6 of SP                         | adapted  | PUSH SP stores SP from before the push           |
// | 9C                                      | adapted  | PUSHF stores (FLAGS & 0FD5) | 2                  |
// | 9D CF                                   | adapted  | POPF and IRET load (word & 0FD5) | 2             |
// | CC CD, divide errors                    | adapted  | they go to the interrupt hook; the test's hook   |
// |                                         |          | does what the chip does with its vector table    |
// | F6 /7, F7 /7 where the chip traps on a  | skipped  | the 8086 refuses the most negative quotient;     |
// | quotient of -128 / -32768, or REP IDIV  |          | here it fits; a REP prefix negates it on the chip|
// | E2 with displacement -2 (LOOP $)        | adapted  | finished in one step: CX 0, IP after it          |
// | 27 with AL 9A-9F and CF clear           | skipped  | DAA tests AL > 99 for the high digit; the chip   |
// |                                         |          | does not when the low digit was adjusted         |
// | FLAGS pushed by a divide error          | masked   | the chip pushes its undefined flags              |
// | flags the chip leaves undefined         | masked   | metadata.json's flags-mask                       |

enum class Handling { RUN, UNSUPPORTED, SKIP };

bool is_prefix(int b) { return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3; }

Handling file_handling(int op, int reg) {
  static const int unsupported[] = {0x2F, 0x37, 0x3F, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x6C, 0x6D,
                                    0x6E, 0x6F, 0xC8, 0xCE, 0xD4, 0xD5, 0xD6};
  for (int u : unsupported)
    if (op == u) return Handling::UNSUPPORTED;
  if (op >= 0xD8 && op <= 0xDF) return Handling::UNSUPPORTED;
  if (op == 0xFE && reg >= 2) return Handling::UNSUPPORTED;
  if (op == 0xFF && reg == 7) return Handling::UNSUPPORTED;
  static const int forms186[] = {0x60, 0x61, 0x68, 0x69, 0x6A, 0x6B, 0xC0, 0xC1, 0xC9};
  for (int f : forms186)
    if (op == f) return Handling::SKIP;
  if (op >= 0xD0 && op <= 0xD3 && reg == 6) return Handling::SKIP;
  if ((op == 0x8F || op == 0xC6 || op == 0xC7) && reg >= 1) return Handling::SKIP;
  return Handling::RUN;
}

// ---- The case files, read as a stream into one reused record --------------

constexpr int REG_COUNT = 14;
const char* const REG_KEYS[REG_COUNT] = {"ax", "bx", "cx", "dx", "sp", "bp", "si",
                                         "di", "cs", "ss", "ds", "es", "ip", "flags"};
enum { R_AX, R_BX, R_CX, R_DX, R_SP, R_BP, R_SI, R_DI, R_CS, R_SS, R_DS, R_ES, R_IP, R_FLAGS };

struct CpuCase {
  std::string name;
  std::string hash;
  std::vector<int> bytes;
  int32_t initial[REG_COUNT];
  int32_t final_regs[REG_COUNT];  // -1: unchanged
  std::vector<std::pair<uint32_t, uint8_t>> initial_ram;
  std::vector<std::pair<uint32_t, uint8_t>> final_ram;

  uint16_t before(int r) const { return uint16_t(initial[r]); }
  uint16_t after(int r) const { return uint16_t(final_regs[r] >= 0 ? final_regs[r] : initial[r]); }
};

class CaseReader {
 public:
  explicit CaseReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The next case of the top-level array; false at its end or on an error.
  bool next(CpuCase& c) {
    space();
    if (!started_) {
      if (!eat('[')) return fail();
      started_ = true;
      space();
      if (eat(']')) return false;
    } else {
      space();
      if (eat(']')) return false;
      if (!eat(',')) return fail();
    }
    c.name.clear();
    c.hash.clear();
    c.bytes.clear();
    c.initial_ram.clear();
    c.final_ram.clear();
    for (int r = 0; r < REG_COUNT; r++) c.initial[r] = c.final_regs[r] = -1;
    return object([&](const std::string& key) {
      if (key == "name") return string(c.name);
      if (key == "hash") return string(c.hash);
      if (key == "bytes") return array([&] {
        int64_t v;
        if (!number(v)) return false;
        c.bytes.push_back(int(v));
        return true;
      });
      if (key == "initial") return state(c.initial, c.initial_ram);
      if (key == "final") return state(c.final_regs, c.final_ram);
      return skip_value(0);
    }) || fail();
  }
  bool failed() const { return failed_; }

 private:
  const char* p_;
  const char* end_;
  bool started_ = false;
  bool failed_ = false;
  std::string key_;

  bool fail() {
    failed_ = true;
    return false;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) p_++;
  }
  bool eat(char c) {
    if (p_ < end_ && *p_ == c) {
      p_++;
      return true;
    }
    return false;
  }
  bool string(std::string& out) {
    space();
    if (!eat('"')) return false;
    while (p_ < end_ && *p_ != '"') {
      if (*p_ == '\\' && ++p_ >= end_) return false;
      out.push_back(*p_++);
    }
    return eat('"');
  }
  bool number(int64_t& v) {
    space();
    bool neg = eat('-');
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
    v = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
      if (v > (int64_t(1) << 50)) return false;
      v = v * 10 + (*p_++ - '0');
    }
    if (neg) v = -v;
    return true;
  }
  template <typename F>
  bool object(F&& member) {
    space();
    if (!eat('{')) return false;
    space();
    if (eat('}')) return true;
    for (;;) {
      key_.clear();
      if (!string(key_)) return false;
      space();
      if (!eat(':')) return false;
      if (!member(std::string(key_))) return false;
      space();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }
  template <typename F>
  bool array(F&& item) {
    space();
    if (!eat('[')) return false;
    space();
    if (eat(']')) return true;
    for (;;) {
      if (!item()) return false;
      space();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }
  bool state(int32_t* regs, std::vector<std::pair<uint32_t, uint8_t>>& ram) {
    return object([&](const std::string& key) {
      if (key == "regs") return object([&](const std::string& name) {
        int64_t v;
        if (!number(v)) return false;
        for (int r = 0; r < REG_COUNT; r++)
          if (name == REG_KEYS[r]) regs[r] = int32_t(v & 0xFFFF);
        return true;
      });
      if (key == "ram") return array([&] {
        int64_t a = 0, b = 0;
        int n = 0;
        bool ok = array([&] {
          int64_t v;
          if (!number(v)) return false;
          (n++ == 0 ? a : b) = v;
          return true;
        });
        if (!ok || n != 2 || a < 0 || a > 0xFFFFF) return false;
        ram.emplace_back(uint32_t(a), uint8_t(b));
        return true;
      });
      return skip_value(0);
    });
  }
  bool skip_value(int depth) {
    if (depth > 64) return false;
    space();
    if (p_ >= end_) return false;
    if (*p_ == '{') return object([&](const std::string&) { return skip_value(depth + 1); });
    if (*p_ == '[') return array([&] { return skip_value(depth + 1); });
    if (*p_ == '"') {
      std::string ignored;
      return string(ignored);
    }
    while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']') p_++;
    return true;
  }
};

// ---- Running one case -------------------------------------------------------

// What the hooks saw during one step.
struct Probe {
  std::vector<uint32_t> touched;
  std::vector<uint32_t> written;
  int traces = 0;
  uint16_t trace_cs = 0;
  uint16_t trace_ip = 0;
  uint8_t trace_op = 0;
};

bool probe_access(void* user, uint32_t linear, bool write) {
  Probe* p = static_cast<Probe*>(user);
  p->touched.push_back(linear);
  if (write) p->written.push_back(linear);
  return true;
}

void probe_trace(void* user, CpuState*, uint16_t cs, uint16_t ip, uint8_t opcode) {
  Probe* p = static_cast<Probe*>(user);
  p->traces++;
  p->trace_cs = cs;
  p->trace_ip = ip;
  p->trace_op = opcode;
}

// What the chip does on an interrupt: FLAGS, CS and IP pushed, IF and TF
// cleared, CS:IP from the vector table.
bool chip_interrupt(void*, CpuState* s, uint8_t n) {
  cpu_push(s, s->flags);
  cpu_push(s, s->sregs[CPU_CS]);
  cpu_push(s, s->ip);
  s->flags = uint16_t(s->flags & ~(CPU_FLAG_IF | CPU_FLAG_TF));
  const uint8_t* v = s->memory.get() + 4 * n;
  s->ip = uint16_t(v[0] | (v[1] << 8));
  s->sregs[CPU_CS] = uint16_t(v[2] | (v[3] << 8));
  return true;
}

uint16_t& reg_ref(CpuState& s, int r) {
  static const int gen[8] = {CPU_AX, CPU_BX, CPU_CX, CPU_DX, CPU_SP, CPU_BP, CPU_SI, CPU_DI};
  static const int seg[4] = {CPU_CS, CPU_SS, CPU_DS, CPU_ES};
  if (r < 8) return s.regs[gen[r]];
  if (r < 12) return s.sregs[seg[r - 8]];
  return r == R_IP ? s.ip : s.flags;
}

class VectorRunner {
 public:
  VectorRunner() { ok_ = cpu_init(&s_); }
  ~VectorRunner() { cpu_free(&s_); }
  VectorRunner(const VectorRunner&) = delete;
  VectorRunner& operator=(const VectorRunner&) = delete;
  bool ok() const { return ok_; }

  // Empty when the case passed; "skip" when the table skips it.
  // hooks: 0 memory check and histogram, 1 memory check only, 2 histogram only.
  std::string run(int op, int reg, Handling handling, uint16_t flags_mask, const CpuCase& c, int hooks) {
    size_t prefixes = 0;
    bool has_rep = false;
    while (prefixes < c.bytes.size() && is_prefix(c.bytes[prefixes])) {
      has_rep |= c.bytes[prefixes] == 0xF2 || c.bytes[prefixes] == 0xF3;
      prefixes++;
    }
    for (int r = 0; r < REG_COUNT; r++)
      if (c.initial[r] < 0) return "malformed case";
    const uint16_t length = uint16_t(c.bytes.size());
    const int modrm = prefixes + 1 < c.bytes.size() ? c.bytes[prefixes + 1] : -1;
    const bool trapped = c.final_regs[R_CS] >= 0 || c.after(R_IP) != uint16_t(c.before(R_IP) + length);
    const bool divide = (op == 0xF6 || op == 0xF7) && reg >= 6;

    if (handling == Handling::RUN) {
      if ((op == 0xD2 || op == 0xD3) && (c.before(R_CX) & 0xFF) > 31) return "skip";
      if (divide && reg == 7 && (has_rep || (trapped && idiv_fits(c)))) return "skip";
      const uint16_t al = c.before(R_AX) & 0xFF;
      if (op == 0x27 && !(c.before(R_FLAGS) & CPU_FLAG_CF) && al >= 0x9A && al <= 0x9F) return "skip";
    }

    int pushed_kind = 0;  // 1: PUSH SP, 2: PUSHF, 3: FLAGS pushed by a divide error
    if (op == 0x54 || (op == 0xFF && reg == 6 && modrm == 0xF4)) pushed_kind = 1;
    if (op == 0x9C) pushed_kind = 2;
    if (divide && trapped) pushed_kind = 3;
    const uint32_t pushed_lo = (uint32_t(c.before(R_SS)) * 16 + uint16_t(c.before(R_SP) - 2)) & 0xFFFFF;
    const uint32_t pushed_hi = (uint32_t(c.before(R_SS)) * 16 + uint16_t(c.before(R_SP) - 1)) & 0xFFFFF;
    const bool loop_self = op == 0xE2 && modrm == 0xFE;

    for (int pass = 0; pass < 2; pass++) {
      const bool hooked = pass == 1;
      const char* mode = hooked ? " (hooked)" : "";
      load(c);
      Probe probe;
      uint32_t counts[256] = {};
      s_.interrupt = chip_interrupt;
      const bool check_memory = hooked && hooks != 2;
      const bool count_opcodes = hooked && hooks != 1;
      if (hooked) {
        s_.user = &probe;
        s_.trace = probe_trace;
        if (check_memory) s_.mem_access = probe_access;
        if (count_opcodes) s_.opcode_counts = counts;
      }
      const uint64_t count_before = s_.instructions;
      cpu_step(&s_);
      dirty_.insert(dirty_.end(), probe.written.begin(), probe.written.end());

      if (handling == Handling::UNSUPPORTED) {
        if (s_.error != CPU_ERR_OPCODE) return std::string("not refused as unsupported") + mode;
        continue;
      }
      if (s_.error) return "error " + std::to_string(s_.error) + mode;
      char msg[96];
      for (int r = 0; r < REG_COUNT; r++) {
        uint16_t want = c.after(r);
        uint16_t got = reg_ref(s_, r);
        if (r == R_FLAGS) {
          if (op == 0x9D || op == 0xCF) want = uint16_t((want & 0x0FD5) | 2);
          want &= flags_mask;
          got &= flags_mask;
        }
        if (loop_self && r == R_CX) want = 0;
        if (loop_self && r == R_IP) want = uint16_t(c.before(R_IP) + length);
        if (want != got) {
          std::snprintf(msg, sizeof msg, "%s %04x, want %04x%s", REG_KEYS[r], got, want, mode);
          return msg;
        }
      }
      for (const auto& [a, value] : c.final_ram) {
        uint8_t want = value;
        uint8_t got = s_.memory[a];
        if (pushed_kind == 1 && (a == pushed_lo || a == pushed_hi))
          want = uint8_t(c.before(R_SP) >> (a == pushed_lo ? 0 : 8));
        if (pushed_kind == 2 && a == pushed_hi) want &= 0x0F;
        if (pushed_kind == 3 && (a == pushed_lo || a == pushed_hi)) {
          uint8_t m = uint8_t(flags_mask >> (a == pushed_lo ? 0 : 8));
          want &= m;
          got &= m;
        }
        if (got != want) {
          std::snprintf(msg, sizeof msg, "ram[%05x] %02x, want %02x%s", a, got, want, mode);
          return msg;
        }
      }
      if (loop_self && s_.instructions - count_before != uint64_t(c.before(R_CX)) + 1) return "LOOP $ miscounted";
      if (hooked) {
        // Every byte the hooks saw is one the chip touched too.
        for (uint32_t a : probe.touched) {
          if (!touched_by_chip(c, a)) {
            std::snprintf(msg, sizeof msg, "touched %05x, which the chip did not", a);
            return msg;
          }
        }
        uint64_t counted = 0;
        for (uint32_t n : counts) counted += n;
        if (count_opcodes && counted != prefixes + 1) return "histogram counted " + std::to_string(counted);
        if (probe.traces != 1 || probe.trace_cs != c.before(R_CS) || probe.trace_ip != c.before(R_IP) ||
            probe.trace_op != op)
          return "trace not called once with the instruction's start";
      }
    }
    return "";
  }

 private:
  CpuState s_{};
  bool ok_ = false;
  std::vector<uint32_t> dirty_;

  static bool touched_by_chip(const CpuCase& c, uint32_t a) {
    for (const auto& pair : c.final_ram)
      if (pair.first == a) return true;
    for (const auto& pair : c.initial_ram)
      if (pair.first == a) return true;
    return false;
  }
  // Clears what the last case left and loads this one's registers and bytes.
  void load(const CpuCase& c) {
    for (uint32_t a : dirty_) s_.memory[a] = 0;
    dirty_.clear();
    s_.user = nullptr;
    s_.mem_access = nullptr;
    s_.opcode_counts = nullptr;
    s_.trace = nullptr;
    s_.interrupt = nullptr;
    s_.error = 0;
    for (int r = 0; r < REG_COUNT; r++) reg_ref(s_, r) = c.before(r);
    for (const auto& [a, v] : c.initial_ram) {
      s_.memory[a] = v;
      dirty_.push_back(a);
    }
    for (const auto& pair : c.final_ram) dirty_.push_back(pair.first);
  }
  // Whether this interpreter's IDIV gives a result where the chip trapped.
  bool idiv_fits(const CpuCase& c) {
    load(c);
    Probe probe;
    s_.user = &probe;
    s_.mem_access = probe_access;
    cpu_step(&s_);
    dirty_.insert(dirty_.end(), probe.written.begin(), probe.written.end());
    return s_.error == 0;
  }
};

struct VectorFile {
  std::string stem;
  int op;
  int reg;  // -1 for a plain opcode
  uint16_t flags_mask;
};

std::vector<VectorFile> vector_files(const Json& metadata) {
  std::vector<VectorFile> files;
  const Json* ops = metadata.get("opcodes");
  if (!ops) return files;
  for (const auto& [name, entry] : ops->members) {
    int op = int(std::stoul(name, nullptr, 16));
    auto add = [&](const std::string& stem, int reg, const Json& e) {
      const Json* mask = e.get("flags-mask");
      std::string path = vector_dir() + "/" + stem + ".json.gz";
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        files.push_back({stem, op, reg, mask ? uint16_t(mask->num) : uint16_t(0xFFFF)});
      }
    };
    if (const Json* regs = entry.get("reg")) {
      for (const auto& [r, e] : regs->members) add(name + "." + r, std::stoi(r), e);
    } else {
      add(name, -1, entry);
    }
  }
  return files;
}

TEST(CpuVectors, EveryRecordedCaseFollowsTheChipOrTheTable) {
  std::string meta_text;
  ASSERT_TRUE(read_plain(vector_dir() + "/metadata.json", meta_text)) << vector_dir();
  Json metadata;
  ASSERT_TRUE(JsonReader(meta_text).parse(metadata));
  std::vector<VectorFile> files = vector_files(metadata);
  ASSERT_GT(files.size(), 300u);

  VectorRunner runner;
  ASSERT_TRUE(runner.ok());
  int run = 0, skipped = 0, failed = 0;
  CpuCase c;
  for (const VectorFile& vf : files) {
    std::string text;
    ASSERT_TRUE(read_gz(vector_dir() + "/" + vf.stem + ".json.gz", text)) << vf.stem;
    CaseReader reader(text);
    const Handling handling = file_handling(vf.op, vf.reg);
    int failed_here = 0;
    int cases = 0;
    while (reader.next(c)) {
      cases++;
      if (handling == Handling::SKIP) {
        skipped++;
        continue;
      }
      std::string result = runner.run(vf.op, vf.reg, handling, vf.flags_mask, c, cases % 3);
      if (result == "skip") {
        skipped++;
        continue;
      }
      run++;
      if (!result.empty()) {
        failed++;
        if (++failed_here <= 3) ADD_FAILURE() << vf.stem << " \"" << c.name << "\" (" << c.hash << "): " << result;
      }
    }
    ASSERT_FALSE(reader.failed()) << vf.stem << ": not a list of cases";
    EXPECT_GT(cases, 0) << vf.stem;
  }
  std::printf("cpu8086 vectors: %d run, %d skipped, %d failed\n", run, skipped, failed);
  EXPECT_EQ(failed, 0);
}

}  // namespace
