#pragma once

#include "kevrane/engine.h"

#include <string>

// The pace of a run as the program's texts and documents state it: so many generations a
// second, in words, at the engine's pause.
namespace kevrane::pace {

inline constexpr int kGenerationsASecond = static_cast<int>(1 / Engine::kPauseSeconds + 0.5);
static_assert(kGenerationsASecond >= 1 && kGenerationsASecond * Engine::kPauseSeconds > 1 - 1e-9 &&
                  kGenerationsASecond * Engine::kPauseSeconds < 1 + 1e-9,
              "the texts count whole generations a second, which this pause does not make");

// `count`, from 1 to 99, in English words: "twenty", "twenty-five". Throws std::out_of_range
// for any other.
std::string inWords(int count);

} // namespace kevrane::pace
