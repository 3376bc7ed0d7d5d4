#include "tests/render/render_fixture.h"

TEST(Draw, Smoke) {
  ModelsScope models;
  ASSERT_TRUE(models.archive.opened());
  Scene scene;
  scene.put(SYNTH_DESC_CUBE, 1000, 100, 1600, 200);
  scene.put(SYNTH_DESC_PRIMS, 1100, 60, 1500);
  scene.put(SYNTH_DESC_BSPPAIR, 900, 80, 1500);
  scene.put(SYNTH_DESC_PAD, 1000, 0, 1700);
  world_link(&scene.world);
  RenderCounts counts{};
  auto px = scene.frame(camera_at(1000, 120, 1200, 0, 2870), &counts);
  printf("objects %d prims %d\n", counts.objects, counts.primitives);
  write_bytes("/tmp/smoke.ppm", frame_ppm(px));
  for (int k = 0; k < 4; k++) {
    Scene s2;
    s2.put(SYNTH_DESC_CUBE, 0, 0, 300, 100 + 300 * k);
    world_link(&s2.world);
    auto p2 = s2.frame(camera_at(0, 60, 0, 0, 2830));
    write_bytes("/tmp/cube" + std::to_string(k) + ".ppm", frame_ppm(p2));
  }
}
