/*
 * Cleans values before storing them: fill amounts within 0..1, text as well-formed UTF-8.
 */
#include "engine/ui/Graphic.h"

#include <cmath>

#include "engine/ui/Utf8.h"

namespace eng {

void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : Clamp01(amount); }

void Text::SetText(std::string_view text) { text_ = utf8::Sanitize(text); }

}  // namespace eng
