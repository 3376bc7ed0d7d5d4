// Makes every allocation through operator new fail (std::bad_alloc) for the
// life of the object; the render tests' operator new (rhd_tests.cpp) obeys it.
#pragma once

#include <cstddef>

void alloc_fail_set(bool on);

struct AllocFailScope {
  AllocFailScope() { alloc_fail_set(true); }
  ~AllocFailScope() { alloc_fail_set(false); }
  AllocFailScope(const AllocFailScope&) = delete;
  AllocFailScope& operator=(const AllocFailScope&) = delete;
};
