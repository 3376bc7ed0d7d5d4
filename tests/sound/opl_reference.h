// A plain, slow model of the OPL3 chip written straight from the chip's
// rules, with nothing cached: the fast emulator must match it sample for sample.
#pragma once

#include <cstdint>
#include <memory>

struct RefOpl;

struct RefOplDeleter {
  void operator()(RefOpl* chip) const;
};
using RefOplPtr = std::unique_ptr<RefOpl, RefOplDeleter>;

RefOplPtr ref_opl_new();
void ref_opl_write(RefOpl* chip, uint16_t reg, uint8_t value);
void ref_opl_generate(RefOpl* chip, int16_t out[4]);
