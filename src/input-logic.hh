// SPDX-License-Identifier: BSD-2-Clause
// The parts of key, wheel and drop handling that need no widget: the zoom
// keys, steps and limits, the wheel's accumulated deltas, the letter a key
// chord is looked up by, and the text a dropped URI list pastes.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Each zoom step multiplies or divides the font scale by this factor.
inline constexpr double zoom_factor = 1.2;
// 1.2 to the power -7 and 7: seven steps either way from 1.0. The largest
// is one unit in the last place below seven multiplications by 1.2, so the
// seventh step in lands on the limit instead of just above it.
inline constexpr double zoom_scale_min = 0.2790816472336535;
inline constexpr double zoom_scale_max = 3.583180799999999;
inline constexpr double zoom_scale_reset = 1.0;
// A wheel zooms once its deltas add up to this much either way.
inline constexpr double wheel_zoom_threshold = 1.0;

enum class ZoomStep { none, in, out };

// What a key does with Control held: a zoom step, the normal size, or no
// zoom at all. The keypad's plus, minus and 0 do what the main keyboard's
// do; plus zooms in like "=", which shares its key on some layouts and has
// one of its own on others (German, for one).
enum class ZoomKey { none, in, out, reset };
ZoomKey zoom_key(unsigned keyval);

// `scale` brought within the zoom limits.
double limit_zoom_scale(double scale);

// The font scale one step in or out from `scale`, within the limits.
double zoom_scale_step(double scale, ZoomStep step);

// Adds a wheel's vertical delta to `accumulator`; once the sum reaches the
// threshold, empties it and says which way to zoom (wheel up zooms in).
// One event never makes more than one step.
ZoomStep accumulate_wheel_delta(double& accumulator, double delta_y);

// The keyval a key chord is looked up by. A layout without Latin letters
// (Cyrillic, Greek, Hebrew, ...) gives Control+Shift+C another letter, which
// VTE turns into ^C for the child all the same: it looks the key up in the
// keymap's groups, first to last, for a character in ASCII. The chords go
// by that same character, so a key is a chord of ours exactly when it would
// otherwise reach the child as its Latin control key. `in_group` gives the
// pressed key's keyval in a group, or nothing where the keymap has none.
unsigned chord_keyval(unsigned keyval,
                      const std::function<std::optional<unsigned>(int group)>& in_group);

// What dropping `uris` (a NULL-terminated list, or none) pastes: local
// paths quoted for the shell, other URIs as they are, one space apart.
std::string dropped_uris_text(const char* const* uris);
