#include "layout.h"

#include "kevrane/engine.h"
#include "kevrane/series.h"

namespace kevrane::layout {

namespace {

// The largest total a run reaches; every digit is as wide as any other in a display font.
constexpr double kWidestTotal = 50.0;

} // namespace

std::string widestCount(std::string_view /*decimalSeparator*/)
{
    return countText(Engine::kLastGeneration);
}

std::string widestPercentage(std::string_view decimalSeparator)
{
    return percentageText(kWidestTotal, decimalSeparator);
}

} // namespace kevrane::layout
