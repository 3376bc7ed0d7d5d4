// Growing the renderers' work buffers without letting an allocation failure
// escape: the caller skips the frame instead.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Grows v to n entries (new ones zero); false when memory runs out.
template <typename T>
bool render_grow(std::vector<T>& v, size_t n) {
  if (v.size() >= n) return true;
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
