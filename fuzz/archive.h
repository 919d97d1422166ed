// Fields read from an input or written into a seed, so that one list of a record's fields serves
// both: a Transfer function takes either archive.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "mirel/types.h"

namespace mirel::fuzz {

struct InputArchive {
  FuzzInput& input;

  template <std::integral T>
  void Value(int32_t lo, int32_t hi, T& field) {
    field = static_cast<T>(input.TakeValue(lo, hi));
  }
  void Colour(Rgb& colour) {
    colour = {input.Take<uint8_t>(), input.Take<uint8_t>(), input.Take<uint8_t>()};
  }

  // Mostly one of the choices, now and then any value in lo..hi.
  template <std::integral T, size_t N>
  void OneOf(T& field, const T (&choices)[N], int32_t lo, int32_t hi) {
    const int index = input.Take<uint8_t>() % (N + 1);
    field =
        index < static_cast<int>(N) ? choices[index] : static_cast<T>(input.TakeInRange(lo, hi));
  }
};

struct SeedArchive {
  SeedWriter& seed;

  template <std::integral T>
  void Value(int32_t lo, int32_t hi, T field) {
    seed.PutValue(lo, hi, static_cast<int32_t>(field));
  }
  void Colour(Rgb colour) {
    for (const uint8_t channel : {colour.r, colour.g, colour.b}) seed.Put(channel);
  }

  template <std::integral T, size_t N>
  void OneOf(T field, const T (&choices)[N], int32_t lo, int32_t hi) {
    size_t index = 0;
    while (index < N && choices[index] != field) ++index;
    seed.Put(static_cast<uint8_t>(index));
    if (index == N) seed.PutInRange(lo, hi, static_cast<int32_t>(field));
  }
};

// A record read by transfer(archive, record), which lists its fields, and the seed that gives it.
template <typename Record>
Record TakeRecord(FuzzInput& input, auto transfer) {
  Record record = {};
  InputArchive archive = {input};
  transfer(archive, record);
  return record;
}

template <typename Record>
void PutRecord(SeedWriter& seed, const Record& record, auto transfer) {
  Record copy = record;
  SeedArchive archive = {seed};
  transfer(archive, copy);
}

}  // namespace mirel::fuzz
