// Hand-edited settings values: conversion and host checks must hold their ranges.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/u16.h"
#include "settings/settings_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = qr::U16(std::string_view(reinterpret_cast<const char*>(data), size));
  const int count = size ? data[0] : 0;
  if (auto index = qr::ToListIndex(text, count)) {
    if (*index < -1 || *index >= count) __builtin_trap();
  }
  (void)qr::IsValidHostValue(text);  // only the absence of traps matters
  return 0;
}
