// The hi-res interpolating renderer, as far as the classic renderer consults
// it: while its pass runs, classic projections go through its own.
#pragma once

#include <cstdint>

extern bool rhd_pass_active;
void rhd_project_point(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy);
