/*
 * Carries the controls from measuring through fit() to placing, one index standing for the same
 * control in kControls, the sizes and the boxes.
 */
#include "placement.h"

namespace kevrane::layout {

std::array<Size, kControlCount> measureAll(const Measure &measure,
                                           std::string_view decimalSeparator)
{
    std::array<Size, kControlCount> needed{};
    for (std::size_t i = 0; i < kControlCount; ++i) {
        needed[i] = measure(*kControls[i], longestText(*kControls[i], decimalSeparator));
    }
    return needed;
}

void putAll(const Fitted &fitted, const Put &put)
{
    for (std::size_t i = 0; i < kControlCount; ++i) {
        put(*kControls[i], fitted.controls[i]);
    }
}

Fitted place(const Measure &measure, const Put &put, std::optional<Size> room,
             std::string_view decimalSeparator)
{
    // Every control is measured before the first is put, since one scale depends on them all.
    const Fitted fitted = fit(measureAll(measure, decimalSeparator), room);
    putAll(fitted, put);
    return fitted;
}

} // namespace kevrane::layout
