/*
 * Tests for the world object store and its render ordering: pushing objects into a fixed pool,
 * forced-draw slots, linking objects into a grid of cells and a global list, neighbour lists
 * between cells, the merge and quicksort of render records, group descriptors, type distances
 * under detail levels, camera-following objects, model animation and state colours. Most tests
 * first build a synthetic executable image, with describe() writing a type's descriptor fields,
 * and install it through ImageScope. The image has to be in scope before world_push, because
 * pushed objects take their flags from the descriptor. WorldScope pairs world_init with
 * world_free, and world_link must run before cells, global or neighbours are read. The sort tests
 * build records through SortFixture and read the resulting linked list back as indices.
 */
#include "render/world.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/render/render_fixture.h"

namespace {

// A descriptor with a far distance, LOD distance, radius (1/256 ft) and scale shift.
void describe(SynthExe& exe, uint16_t desc, uint16_t far, uint16_t lod, uint32_t radius, int8_t shift = 0,
              uint16_t flag_template = 0) {
  // Far and LOD are each written twice, at +14/+16 and again at +70/+72; TypeRangesAndDetailLevel
  // later overwrites +70 on its own to tell the two copies apart.
  synth_exe_ds_u16(exe, uint16_t(desc + 14), far);
  synth_exe_ds_u16(exe, uint16_t(desc + 16), lod);
  // The 32-bit radius is split into a low word at +8 and a high word at +10, e.g. 200000 << 8 =
  // 0x30D4000 gives 0x4000 and 0x030D.
  synth_exe_ds_u16(exe, uint16_t(desc + 8), uint16_t(radius));
  synth_exe_ds_u16(exe, uint16_t(desc + 10), uint16_t(radius >> 16));
  // A negative shift is stored as its two's-complement byte.
  synth_exe_ds_u8(exe, uint16_t(desc + 12), uint8_t(shift));
  // The flag template at +42 is what world_push copies into a new object's flags (see
  // PushFlagsAndAFullPool).
  synth_exe_ds_u16(exe, uint16_t(desc + 42), flag_template);
  synth_exe_ds_u16(exe, uint16_t(desc + 70), far);
  synth_exe_ds_u16(exe, uint16_t(desc + 72), lod);
}

struct WorldScope {
  World w;
  // The default size of 274560 gives 5 cells per axis, so cells are indexed x + 5 * z in the link
  // and neighbour tests.
  explicit WorldScope(int32_t size = 274560) { world_init(&w, size, size); }
  ~WorldScope() { world_free(&w); }
};

// Records for the sort: objects of the given types at the given distances.
struct SortFixture {
  std::vector<WorldObject> objects;
  std::vector<RenderRecord> records;
  std::vector<RenderRecord*> ptrs;
  SortFixture(const std::vector<uint16_t>& descs, const std::vector<uint32_t>& dists)
      : objects(descs.size()), records(descs.size()) {
    for (size_t k = 0; k < descs.size(); k++) {
      objects[k].desc = descs[k];
      records[k].object = &objects[k];
      records[k].distance = dists[k];
      ptrs.push_back(&records[k]);
    }
  }
};

std::vector<size_t> list_order(const SortFixture& f, const RenderRecord* head) {
  std::vector<size_t> out;
  // Turns each record pointer back into its index in f.records by pointer subtraction, so head
  // must come from records owned by f.
  for (const RenderRecord* r = head; r; r = r->next) out.push_back(size_t(r - f.records.data()));
  return out;
}

}  // namespace

TEST(World, CellsPerAxis) {
  // Each pair is (x size, expected cells_x): the count is the size divided by 65536 rounded up
  // (274560 gives 4.19, so 5), capped at 8 up to 0x7FFF0000, while zero, negative and larger sizes
  // give 1.
  const std::pair<int32_t, int> cases[] = {{274560, 5}, {0, 1}, {-5, 1}, {65536, 1}, {65537, 2},
                                           {1 << 24, 8}, {0x7FFF0000, 8}, {0x7FFF0001, 1}};
  for (auto [size, cells] : cases) {
    World w;
    world_init(&w, size, 65536);
    EXPECT_EQ(w.cells_x, cells) << size;
    EXPECT_EQ(w.cells_z, 1);
    EXPECT_EQ(w.capacity, WORLD_POOL);
    EXPECT_EQ(w.render_mode, 1);
    EXPECT_EQ(w.stride, 1);
    EXPECT_EQ(w.cache_max_age, 25);
    EXPECT_EQ(w.cache_max_turn, 16);
    world_free(&w);
  }
}

TEST(World, PushFlagsAndAFullPool) {
  SynthExe exe = synth_exe_blank();
  describe(exe, 0xE000, 10, 2, 0x1000, 0, 0x3910);
  ImageScope image(std::move(exe));
  WorldScope s;
  // The arguments are type, x, y, z, heading and the global switch; the global switch adds
  // WOBJ_NO_ROTATION and WOBJ_GLOBAL to the template and WOBJ_SHOWN.
  WorldObject* a = world_push(&s.w, 0xE000, 1, 2, 3, 0, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->flags, 0x3910 | WOBJ_SHOWN | WOBJ_NO_ROTATION | WOBJ_GLOBAL);
  WorldObject* b = world_push(&s.w, 0xE000, 0, 0, 0, 90, false);
  EXPECT_EQ(b->flags, 0x3910 | WOBJ_SHOWN);
  EXPECT_EQ(b->heading, 90);
  while (s.w.used < WORLD_POOL) ASSERT_NE(world_push(&s.w, 0xE000, 0, 0, 0, 0, false), nullptr);
  // The last slot is copied so the test can show that the refused push leaves it untouched.
  const WorldObject last = s.w.pool[WORLD_POOL - 1];
  EXPECT_EQ(world_push(&s.w, 0xE000, 9, 9, 9, 0, false), nullptr);
  // A group also takes a pool slot, so a full pool refuses it too.
  EXPECT_EQ(world_group_begin(&s.w), nullptr);
  EXPECT_EQ(s.w.used, WORLD_POOL);
  EXPECT_EQ(s.w.pool[WORLD_POOL - 1].x, last.x);
}

TEST(World, ForceDrawSlots) {
  WorldScope s;
  WorldObject objs[7] = {};
  // Free slots are handed out in order from 0 to 4.
  for (int k = 0; k < 5; k++) EXPECT_EQ(world_force_draw(&s.w, &objs[k]), k);
  EXPECT_EQ(world_force_draw(&s.w, &objs[5]), 0);  // all taken: slot 0 is replaced
  EXPECT_EQ(s.w.forced[0], &objs[5]);
  EXPECT_EQ(s.w.forced_count[0], 8);
  // Slots 0 to 3 are filled by hand and slot 4 is emptied, to show that the search returns the
  // free slot and not slot 0.
  for (int k = 0; k < 4; k++) s.w.forced[k] = &objs[k];
  s.w.forced[4] = nullptr;
  EXPECT_EQ(world_force_draw(&s.w, &objs[6]), 4);  // only slot 4 free
}

TEST(World, LinkPutsObjectsInCellsAndTheGlobalList) {
  SynthExe exe = synth_exe_blank();
  describe(exe, 0xE000, 1, 0, 256);
  ImageScope image(std::move(exe));
  WorldScope s;
  WorldObject* left = world_push(&s.w, 0xE000, -5, 0, 0, 0, false);
  // A cell spans 1 << 24 position units: x -5 clamps to column 0 and x 0x7F000000 clamps to column
  // 4, so with z in row 3 the object lands in cell 4 + 3 * 5 = 19.
  WorldObject* beyond = world_push(&s.w, 0xE000, 0x7F000000, 0, 3 << 24, 0, false);
  // a and b both fall in column 2, row 1, cell 7; b is pushed later, so it heads the list.
  WorldObject* a = world_push(&s.w, 0xE000, (2 << 24) + 5, 0, (1 << 24) + 5, 0, false);
  WorldObject* b = world_push(&s.w, 0xE000, (2 << 24) + 9, 0, (1 << 24) + 9, 0, false);
  WorldObject* g = world_push(&s.w, 0xE000, 0, 0, 0, 0, true);
  WorldObject* group = world_group_begin(&s.w);
  WorldObject* member = world_group_add(&s.w, group, 0xE000, 0, 0, 0, 0);
  world_group_finish(group);
  world_link(&s.w);
  EXPECT_EQ(s.w.cells[0], group);  // reverse push order
  EXPECT_EQ(group->next, left);
  EXPECT_EQ(s.w.cells[4 + 3 * 5], beyond);
  EXPECT_EQ(s.w.cells[2 + 1 * 5], b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(s.w.global, g);
  // world_link moves global objects to s.w.global and clears their WOBJ_GLOBAL bit.
  EXPECT_EQ(g->flags & WOBJ_GLOBAL, 0);
  EXPECT_EQ(group->first_child, member);
  EXPECT_EQ(member->parent, group);
  EXPECT_EQ(member->next, nullptr);  // members are never linked into cells
  EXPECT_EQ(left->next, nullptr);
}

// A cell lists another when an object of the other lies within its type's far
// distance (L1, in units of 256 ft) of the cell's square.
TEST(World, NeighbourLists) {
  SynthExe exe = synth_exe_blank();
  describe(exe, 0xE000, 400, 0, 256);  // 400 x 256 ft, about one and a half cells
  describe(exe, 0xE100, 10, 0, 256);
  ImageScope image(std::move(exe));
  WorldScope s;
  // Worked case: half a cell is 1 << 23 units, i.e. 128 units of 256 ft. A direct neighbour is 128
  // + 128 = 256 away along a diagonal, two cells along one axis is 128 + 256 = 384, both within
  // 400, while two along both axes is 384 + 384 = 768, beyond it.
  world_push(&s.w, 0xE000, (2 << 24) + (1 << 23), 0, (2 << 24) + (1 << 23), 0, false);  // centre of cell 12
  world_push(&s.w, 0xE100, 100, 0, 100, 0, false);                                      // corner of cell 0
  world_link(&s.w);
  // Cell 12's object (half a cell = 128 units from each neighbour's square)
  // is listed by its eight neighbours and by the cells two away along an axis,
  // not by those two away along both.
  for (int c : {6, 7, 8, 11, 13, 16, 17, 18, 2, 10, 14, 22}) {
    // Each non-empty list ends with -1 as its terminator.
    ASSERT_FALSE(s.w.neighbours[c].empty()) << c;
    EXPECT_EQ(s.w.neighbours[c][0], 12) << c;
    EXPECT_EQ(s.w.neighbours[c].back(), -1);
  }
  EXPECT_TRUE(s.w.neighbours[0].empty() || s.w.neighbours[0][0] != 12);
  EXPECT_TRUE(s.w.neighbours[24].empty());
  EXPECT_TRUE(s.w.neighbours[12].empty());  // a cell does not list itself
  // The small object of cell 0 reaches no other cell.
  for (int c = 1; c < 25; c++)
    for (int16_t n : s.w.neighbours[c]) EXPECT_NE(n, 0) << c;
}

TEST(World, SortMergeOrder) {
  SynthExe exe = synth_exe_blank();
  // The first byte at a type's descriptor sets its place in the render order; smaller values come
  // first.
  synth_exe_ds_u8(exe, 0xE000, 5);
  synth_exe_ds_u8(exe, 0xE002, 3);
  synth_exe_ds_u8(exe, 0xE004, 0x85);
  ImageScope image(std::move(exe));
  {
    SortFixture f({0xE000, 0xE002, 0xE000}, {1, 2, 3});
    RenderRecord* head = nullptr;
    render_sort_merge(f.ptrs.data(), 3, &head, 1);
    const std::vector<size_t> order = list_order(f, head);
    ASSERT_EQ(order.size(), 3u);
    // Only the head is checked: the type with byte 3 comes before the two with byte 5.
    EXPECT_EQ(order[0], 1u);
  }
  {
    SortFixture f({0xE004, 0xE004}, {100, 200});
    RenderRecord* head = nullptr;
    render_sort_merge(f.ptrs.data(), 2, &head, 1);
    // A byte with 0x80 set (0x85) puts records of that type in falling distance order.
    EXPECT_EQ(list_order(f, head), (std::vector<size_t>{1, 0}));  // farther first
  }
  {
    // Merging a second phase into a list keeps the whole list in order.
    SortFixture f({0xE004, 0xE000, 0xE004, 0xE002, 0xE004}, {50, 1, 300, 1, 120});
    RenderRecord* head = nullptr;
    render_sort_merge(f.ptrs.data(), 2, &head, 1);
    render_sort_merge(f.ptrs.data() + 2, 3, &head, 1);
    // Expected: type byte 3 (index 3), then 5 (index 1), then the 0x85 records by falling
    // distance, 300, 120 and 50 (indices 2, 4, 0).
    EXPECT_EQ(list_order(f, head), (std::vector<size_t>{3, 1, 2, 4, 0}));
  }
}

TEST(World, QuicksortAgreesWithTheOrder) {
  SynthExe exe = synth_exe_blank();
  // Types 0 to 3 get plain bytes and types 4 to 7 get the 0x80 bit, so both distance rules are
  // exercised.
  for (int p = 0; p < 8; p++) synth_exe_ds_u8(exe, uint16_t(0xE000 + 2 * p), uint8_t(p < 4 ? p : 0x80 | p));
  ImageScope image(std::move(exe));
  // The fixed seed makes the 50 rounds of 1 to 140 records repeat from run to run.
  std::mt19937 gen(11);
  for (int round = 0; round < 50; round++) {
    const size_t n = 1 + gen() % 140;
    std::vector<uint16_t> descs;
    std::vector<uint32_t> dists;
    for (size_t k = 0; k < n; k++) {
      descs.push_back(uint16_t(0xE000 + 2 * (gen() % 8)));
      dists.push_back(gen() % 1000);
    }
    SortFixture f(descs, dists);
    // The bounds are inclusive, 0 to n - 1.
    render_sort_qsort(f.ptrs.data(), 0, int(n) - 1);
    for (size_t k = 0; k + 1 < n; k++) {
      const int a = image.ds(f.ptrs[k]->object->desc), b = image.ds(f.ptrs[k + 1]->object->desc);
      ASSERT_LE(a, b);
      // Distance order is checked only inside equal bytes that have bit 0x80; other ties may come
      // in any order.
      if (a == b && (a & 0x80)) {
        ASSERT_GE(f.ptrs[k]->distance, f.ptrs[k + 1]->distance);
      }
    }
  }
}

TEST(World, GroupGetsItsOwnDescriptor) {
  SynthExe exe = synth_exe_blank();
  describe(exe, 0xE000, 20, 4, 10 * 256, 1, 0x0900);
  describe(exe, 0xE100, 35, 4, 30 * 256, 3, 0x2000 | 0x0010);
  ImageScope image(std::move(exe));
  WorldScope s;
  WorldObject* g = world_group_begin(&s.w);
  ASSERT_NE(g, nullptr);
  // An unfinished group has flags 0x21 and desc 0 until world_group_finish gives it a descriptor
  // slot.
  EXPECT_EQ(g->flags, 0x21);
  EXPECT_EQ(g->desc, 0);
  world_group_add(&s.w, g, 0xE000, 1000 * 256, 0, 0, 0);
  world_group_add(&s.w, g, 0xE100, 1100 * 256, 50 * 256, 40 * 256, 0);
  world_group_add(&s.w, g, 0xE000, 1050 * 256, 0, -20 * 256, 0);
  world_group_finish(g);
  EXPECT_EQ(g->desc, WORLD_GROUP_SLOT_FIRST);
  // The finished flags are the OR of the members' templates plus the group's own 0x21.
  EXPECT_EQ(g->flags, 0x0900 | 0x2000 | 0x21);
  // Box x 990..1130, y -10..80, z -30..70 ft: width 140 ft.
  EXPECT_EQ(g->x, 1060 * 256);
  EXPECT_EQ(g->y, 35 * 256);
  EXPECT_EQ(g->z, 20 * 256);
  const uint16_t d = g->desc;
  // ds16 and ds32 build little-endian words from the image bytes of the group's descriptor.
  auto ds16 = [&](int at) { return uint16_t(image.ds(uint16_t(d + at)) | (image.ds(uint16_t(d + at + 1)) << 8)); };
  auto ds32 = [&](int at) { return int32_t(ds16(at) | (uint32_t(ds16(at + 2)) << 16)); };
  EXPECT_EQ(image.ds(uint16_t(d + 1)), 1);
  EXPECT_EQ(ds16(2), 140 >> 3);  // width in feet >> largest shift
  EXPECT_EQ(image.ds(uint16_t(d + 12)), 3);
  EXPECT_EQ(ds16(14), 35);
  EXPECT_EQ(ds16(22), 14);  // 256 x 2^14 >= 35 x 65536
  // These are half extents of the box: 70 ft is half the 140 ft width in x and 45 ft half the 90
  // ft height in y.
  EXPECT_EQ(ds32(44), -70 * 256);
  EXPECT_EQ(ds32(48), 70 * 256);
  EXPECT_EQ(ds32(52), -45 * 256);
  EXPECT_EQ(ds16(70), 35);
  EXPECT_EQ(world_type_far(d), 35);
  EXPECT_EQ(world_type_lod(d), 0);
  // The descriptor slots are used in turn and wrap after 44.
  for (int k = 1; k < 44; k++) {
    // Even an empty group takes the next slot.
    WorldObject* h = world_group_begin(&s.w);
    world_group_finish(h);
    EXPECT_EQ(h->desc, WORLD_GROUP_SLOT_FIRST + WORLD_GROUP_SLOT_STEP * k);
  }
  WorldObject* h = world_group_begin(&s.w);
  world_group_finish(h);
  EXPECT_EQ(h->desc, WORLD_GROUP_SLOT_FIRST);
  // world_init starts the cursor again.
  WorldScope t;
  WorldObject* i = world_group_begin(&t.w);
  world_group_finish(i);
  EXPECT_EQ(i->desc, WORLD_GROUP_SLOT_FIRST);
}

TEST(World, ForEachVisitsGroupMembersAfterTheGroup) {
  WorldScope s;
  WorldObject* g = world_group_begin(&s.w);
  world_group_add(&s.w, g, 2, 0, 0, 0, 0);
  world_group_add(&s.w, g, 4, 0, 0, 0, 0);
  // The plain object is pushed after the group, so it heads cell 0; no image is installed, and
  // these types are plain numbers.
  world_push(&s.w, 6, 0, 0, 0, 0, false);
  world_link(&s.w);
  std::vector<uint16_t> seen;
  auto note = [](WorldObject* o, void* u) { static_cast<std::vector<uint16_t>*>(u)->push_back(o->desc); };
  world_for_each(s.w.cells[0], note, &seen);
  // The group is visited with desc 0 because it was never finished, and its members follow in the
  // order they were added.
  EXPECT_EQ(seen, (std::vector<uint16_t>{6, 0, 2, 4}));
}

TEST(World, TypeRangesAndDetailLevel) {
  SynthExe exe = synth_exe_blank();
  synth_exe_ds_u8(exe, 1775, 255);
  describe(exe, 0xE000, 200, 50, 100 << 8);         // radius >> 13 small: floor 8
  describe(exe, 20860, 40, 30, 200000 << 8);        // a switched-off type with a big radius
  describe(exe, 0xE100, 60, 20, 100 << 8);          // not in the type list: its base far at +70 counts
  synth_exe_ds_u16(exe, 0xE100 + 70, 90);
  synth_exe_ds_u16(exe, 0xE000 + 70, 150);           // in the list: its +14 is its base
  synth_exe_type(exe, 0, 0xE000);
  synth_exe_type(exe, 1, 20860);
  ImageScope image(std::move(exe));
  EXPECT_EQ(world_type_far(0xE000), 200);
  EXPECT_EQ(world_type_lod(0xE000), 50);
  WorldScope s;
  WorldObject* a = world_push(&s.w, 0xE000, 0, 0, 0, 0, false);
  WorldObject* b = world_push(&s.w, 20860, 0, 0, 0, 0, false);
  world_push(&s.w, 0xE100, 0, 0, 0, 0, false);
  world_link(&s.w);
  // The far distance at full detail, whatever the detail level is now.
  const uint16_t full[3] = {world_type_far_full(0xE000), world_type_far_full(20860), world_type_far_full(0xE100)};
  EXPECT_EQ(full[0], 200);
  EXPECT_EQ(full[2], 90);
  // At detail 0 the far distance is scaled by 127 / 255: 200 * 127 / 255 = 99.6, truncated to 99.
  // LOD is left alone.
  world_set_detail(&s.w, 0);
  EXPECT_EQ(a->flags & WOBJ_SHOWN, WOBJ_SHOWN);
  EXPECT_EQ(b->flags & WOBJ_SHOWN, 0);  // hidden at the lowest detail
  EXPECT_EQ(world_type_far(0xE000), 200 * 127 / 255);
  EXPECT_EQ(world_type_lod(0xE000), 50);
  // 40 x 127 / 255 = 19, but not below min(base far, radius >> 13) = 40.
  EXPECT_EQ(world_type_far(20860), 40);
  EXPECT_EQ(world_type_lod(20860), 30);
  EXPECT_EQ(world_type_far_full(0xE000), full[0]);
  // Detail 2 restores every full far distance and shows b again.
  world_set_detail(&s.w, 2);
  EXPECT_EQ(b->flags & WOBJ_SHOWN, WOBJ_SHOWN);
  EXPECT_EQ(world_type_far(0xE000), 200);
  EXPECT_EQ(world_type_far(0xE000), full[0]);
  EXPECT_EQ(world_type_far(20860), full[1]);
  EXPECT_EQ(world_type_far(0xE100), full[2]);
}

TEST(World, LodSwitchTurnsDetailedModelsOff) {
  SynthExe exe = synth_exe_blank();
  synth_exe_ds_u8(exe, 1775, 255);
  synth_exe_ds_u16(exe, 13518, 1);  // the 1990 game starts with the switch on
  describe(exe, 0xE000, 100, 40, 256);
  synth_exe_u16(exe, 180210 + 2 * 5, 0xE000);  // sixth of the 38 listed types
  ImageScope image(std::move(exe));
  // The ranges are loaded from the image's type list before the switch is used.
  world_type_ranges_load(2);
  EXPECT_EQ(world_type_lod(0xE000), 40);
  world_detail_lod_switch(0);
  EXPECT_EQ(world_type_lod(0xE000), 0);
  // Switching off twice keeps LOD at 0, and switching on restores the loaded 40.
  world_detail_lod_switch(0);
  EXPECT_EQ(world_type_lod(0xE000), 0);
  world_detail_lod_switch(1);
  EXPECT_EQ(world_type_lod(0xE000), 40);
}

TEST(World, LodSwitchDisabledByTheImage) {
  SynthExe exe = synth_exe_blank();
  synth_exe_ds_u16(exe, 13518, 0xFFFF);
  describe(exe, 0xE000, 100, 40, 256);
  synth_exe_u16(exe, 180210, 0xE000);
  ImageScope image(std::move(exe));
  world_type_ranges_load(2);
  // With 0xFFFF in that image word, the switch leaves LOD as loaded.
  world_detail_lod_switch(0);
  EXPECT_EQ(world_type_lod(0xE000), 40);
}

TEST(World, ClearVisibleWalksTheNextFrameWithStrideOne) {
  WorldScope s;
  // Stride 4 is set here so that clearing has a value to save.
  world_params(&s.w, 1, 4, 10, 0, 25, 16);
  WorldObject o{};
  o.flags = WOBJ_LISTED | WOBJ_SHOWN;
  s.w.persist[0] = &o;
  s.w.persist_count = 1;
  world_clear_visible(&s.w);
  // Clearing drops WOBJ_LISTED from each persisted object, keeps WOBJ_SHOWN, and empties the list.
  EXPECT_EQ(o.flags, WOBJ_SHOWN);
  EXPECT_EQ(s.w.persist_count, 0);
  EXPECT_EQ(s.w.stride, 1);
  EXPECT_EQ(s.w.saved_stride, 4);
  world_clear_visible(&s.w);  // a second cut before the frame keeps the saved stride
  EXPECT_EQ(s.w.saved_stride, 4);
}

TEST(World, CameraFollowingObjects) {
  SynthExe exe = synth_exe_blank();
  // Shift 1 and the flag template 0x0205 feed the tile's flags and its 2^(17 + 1) grid below.
  describe(exe, WORLD_TYPE_GROUND_TILE, 30, 0, 256, 1, 0x0201 | 0x0004);
  ImageScope image(std::move(exe));
  WorldScope s;
  WorldObject *overlay = nullptr, *tile = nullptr;
  world_camera_objects_add(&s.w, 1, 0, &overlay, &tile);
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(overlay->desc, WORLD_TYPE_OVERLAY);
  EXPECT_EQ(overlay->flags, 0x8200);  // detail 0: not shown
  // The tile keeps 0x0004 and 0x0200 of its template but not 0x0001, and gains 0x8000 and 0x0002.
  EXPECT_EQ(tile->flags, 0x0004 | 0x0200 | 0x8000 | 0x0002);
  EXPECT_EQ(world_type_far(WORLD_TYPE_GROUND_TILE), 9);
  // Both objects get bit 1 with these arguments; the next call, with (3, 1), clears it on the
  // overlay.
  world_camera_objects_show(overlay, tile, 2, 2);
  EXPECT_EQ(overlay->flags & 1, 1);
  EXPECT_EQ(tile->flags & 1, 1);
  world_camera_objects_show(overlay, tile, 3, 1);
  EXPECT_EQ(overlay->flags & 1, 0);
  const Camera cam{0x123456, 0x1000, -0x54321, 0, 0, 0, 0, 0, 320, 200, 8};
  world_camera_objects_follow(overlay, tile, &cam);
  // h = 2^(17 + 1): the tile sits on a 2^18 grid under the camera.
  EXPECT_EQ(tile->x, (0x123456 + 0x40000) & ~0x3FFFF);
  EXPECT_EQ(tile->z, (-0x54321 + 0x40000) & ~0x3FFFF);
  EXPECT_EQ(tile->y, 0);
  EXPECT_EQ(overlay->x, cam.x);
  EXPECT_EQ(overlay->y, cam.y);
  // No room: the objects are not made.
  WorldScope full;
  while (full.w.used < WORLD_POOL) world_push(&full.w, 2, 0, 0, 0, 0, false);
  world_camera_objects_add(&full.w, 1, 2, &overlay, &tile);
  EXPECT_EQ(overlay, nullptr);
  EXPECT_EQ(tile, nullptr);
}

TEST(World, ModelAnimationPatchesTheDataSegment) {
  ImageScope image(synth_exe_blank());
  // Phase 0 (t = 0): 33609 shown, then 33588 (e clear).
  model_anim_frame(0, 2);
  EXPECT_EQ(image.ds(33609), 0);
  EXPECT_EQ(image.ds(33588), 0);
  // The four other bytes are expected to hold 8 while the shown ones hold 0.
  for (uint16_t b : {33578, 33568, 33558, 33548}) EXPECT_EQ(image.ds(b), 8) << b;
  // Phase 2 with e and f: t = 32 + 8 + 1.
  model_anim_frame(41 * 64, 2);
  EXPECT_EQ(image.ds(33588), 0);
  EXPECT_EQ(image.ds(33578), 0);
  for (uint16_t b : {33609, 33568, 33558, 33548}) EXPECT_EQ(image.ds(b), 8) << b;
  // Rotor: two frames at detail 2 advance it by 240; blinkers swap.
  const int rotor = image.ds(37618) | (image.ds(37619) << 8);
  EXPECT_EQ(rotor % 120, 0);
  const uint8_t blink = image.ds(24993);
  model_anim_frame(0, 2);
  // Each frame at detail 2 advances the rotor by 120, wrapping at 2880.
  EXPECT_EQ((image.ds(37618) | (image.ds(37619) << 8)), (rotor + 120) % 2880);
  EXPECT_NE(image.ds(24993), blink);
  EXPECT_EQ(image.ds(24993) + image.ds(24987), 4);  // one at 1, the other at 3
  model_anim_frame(0, 1);
  // A frame at detail 1 puts the rotor back to 0.
  EXPECT_EQ((image.ds(37618) | (image.ds(37619) << 8)), 0);
  // One chase row lit, the other two dark.
  int lit = 0;
  for (uint16_t b : {27725, 27733, 27741}) lit += image.ds(b) == 3;
  EXPECT_EQ(lit, 1);
}

TEST(World, StateColoursOfTheSpecialModels) {
  SynthModel m;
  m.name = "lamp";
  m.desc = 0xE400;
  SynthLod lod;
  lod.verts = {{0, 0, 0}};
  lod.model_id = 624;
  lod.signature[0] = 191;
  lod.signature[1] = 40;
  SynthPrim p;
  p.kind = SYNTH_PRIM_POINT;
  p.verts = {0};
  lod.prims = {p};
  m.lod[1] = lod;
  ModelsScope scope({m});
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  WorldObject obj{};
  RenderRecord rec{};
  rec.lod = &model->lod[1];
  rec.object = &obj;
  // With no hook set the state is 0, and the four colour bytes become 1.
  model_state_colours(&rec);  // no hook: state 0
  for (uint16_t b : {31988, 31280, 31923, 31912}) EXPECT_EQ(scope.image.ds(b), 1);
  // The hook returns 6992 for field 24 only, which turns all four bytes to 3.
  render_hooks.object_state = [](WorldObject*, int field) -> int16_t { return field == 24 ? 6992 : 0; };
  model_state_colours(&rec);
  for (uint16_t b : {31988, 31280, 31923, 31912}) EXPECT_EQ(scope.image.ds(b), 3);
  // Without the signature nothing is written.
  scope.image.data()[SYNTH_EXE_DS + 31988] = 9;
  scope.image.data()[uint32_t(rec.lod->data_start) + 4] = 0;
  model_state_colours(&rec);
  EXPECT_EQ(scope.image.ds(31988), 9);
}
