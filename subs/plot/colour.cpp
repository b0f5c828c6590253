#include <cmath>

#include "subs/plot/plot.h"

namespace subs {

ColourScale colour_scale;

namespace {

// The curved part shared by the three components: a circle of radius 0.35, shifted so that it
// rises from 0 at u = 0 to 255 at u = 0.25. All of it works in float; the root is the
// float square root (sqrtf).
int arc(float u) {
  const float d = u - 0.3386001f;
  const float radicand = 0.122499995f - d * d;
  float s = std::sqrt(radicand) - 0.088600084f;
  // A negative radicand gives NaN and so does a NaN u; the negated test sends both to the floor
  // together with every s below it, so no NaN ever reaches the conversion to int.
  if (!(s >= 0.0001f)) s = 0.0001f;
  const float scaled = s * 255.0f * 4.0f;
  // s is now at most about 0.26, so the value is finite and small before it is truncated.
  return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

// Position of the value on the scale, 0 at scale_min and 1 at scale_max.
float scale_position(float scale_value) {
  return (scale_value - colour_scale.scale_min) / (colour_scale.scale_max - colour_scale.scale_min);
}

// The fraction before HEXA's correction, the text after it.
void give(int component, char* hex_text, float& fraction) {
  fraction = static_cast<float>(component) / 255.0f;
  const std::array<char, 2> digits = HEXA(component);
  hex_text[0] = digits[0];
  hex_text[1] = digits[1];
}

}  // namespace

void RED(const float& scale_value, char* hex_text, float& fraction) {
  const ColourScale& b = colour_scale;
  int component;
  if (scale_value < b.break_1)
    component = 0;
  else if (scale_value < b.break_3)
    component = 0;
  else if (scale_value < b.break_4)
    component = arc(scale_position(scale_value) - 0.5f);
  else
    component = 255;
  give(component, hex_text, fraction);
}

void GREEN(const float& scale_value, char* hex_text, float& fraction) {
  const ColourScale& b = colour_scale;
  int component;
  if (scale_value < b.break_1)
    component = 0;
  else if (scale_value < b.break_2)
    component = arc(scale_position(scale_value));
  else if (scale_value < b.break_4)
    component = 255;
  else
    component = arc(1.0f - scale_position(scale_value));
  give(component, hex_text, fraction);
}

void BLUE(const float& scale_value, char* hex_text, float& fraction) {
  const ColourScale& b = colour_scale;
  int component;
  if (scale_value < b.break_2)
    component = 255;
  else if (scale_value < b.break_3)
    component = arc(0.5f - scale_position(scale_value));
  else
    component = 0;
  give(component, hex_text, fraction);
}

std::array<char, 2> HEXA(int& component) {
  // 1. The text never reads "00": a component of 0 or less shows as 1.
  if (component > 255) component = 255;
  if (component <= 0) component = 1;

  // 2.
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[component / 16], digits[component % 16]};
}

}  // namespace subs
