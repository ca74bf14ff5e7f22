// SPDX-License-Identifier: BSD-2-Clause
#include "input-logic.hh"

#include "utils.hh"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

// Scales above the upper limit become that limit; everything else goes through std::max, which
// also turns a NaN into zoom_scale_min because the comparison with NaN is false.
double limit_zoom_scale(double scale)
{
        if (scale > zoom_scale_max)
                return zoom_scale_max;
        return std::max(zoom_scale_min, scale);
}

double zoom_scale_step(double scale, ZoomStep step)
{
        // A step in from 1.0 gives 1.2; seven steps in reach zoom_scale_max exactly.
        // ZoomStep::none hands back `scale` without limiting it.
        switch (step) {
        case ZoomStep::in:
                return limit_zoom_scale(scale * zoom_factor);
        case ZoomStep::out:
                return limit_zoom_scale(scale / zoom_factor);
        case ZoomStep::none:
                break;
        }
        return scale;
}

ZoomKey zoom_key(unsigned keyval)
{
        switch (keyval) {
        case GDK_KEY_equal:
        case GDK_KEY_plus:
        case GDK_KEY_KP_Add:
                return ZoomKey::in;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
                return ZoomKey::out;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
                return ZoomKey::reset;
        default:
                return ZoomKey::none;
        }
}

ZoomStep accumulate_wheel_delta(double& accumulator, double delta_y)
{
        // Deltas of -0.4, -0.4 and -0.4 sum to -1.2: the third one zooms in, and the 0.2 beyond
        // the threshold is dropped along with the rest.
        accumulator += delta_y;
        if (std::fabs(accumulator) < wheel_zoom_threshold)
                return ZoomStep::none;
        auto step = accumulator < 0.0 ? ZoomStep::in : ZoomStep::out;
        accumulator = 0.0;
        return step;
}

// As many groups as an X keymap holds.
static constexpr int keymap_groups = 4;

static bool is_ascii(unsigned keyval)
{
        return keyval < 0x80;
}

unsigned chord_keyval(unsigned keyval,
                      const std::function<std::optional<unsigned>(int group)>& in_group)
{
        if (is_ascii(keyval))
                return keyval;
        // The first group with an ASCII keyval wins. If no group has one, the original keyval is
        // returned.
        for (int group = 0; group < keymap_groups; ++group)
                if (auto latin = in_group(group); latin && is_ascii(*latin))
                        return *latin;
        return keyval;
}

static constexpr std::string_view file_scheme = "file://";

// A file URI's path, unescaped byte for byte and quoted so that a shell
// reads it back as one word and runs nothing in it; nothing when the
// escapes are broken.
static std::optional<std::string> quoted_file_path(const char* uri)
{
        auto path = CharPtr{g_uri_unescape_string(uri + file_scheme.size(), nullptr)};
        if (!path)
                return std::nullopt;
        return std::string{CharPtr{g_shell_quote(path.get())}.get()};
}

// Other schemes name no local file: they are pasted as they are.
static std::optional<std::string> dropped_item(const char* uri)
{
        if (std::string_view{uri}.starts_with(file_scheme))
                return quoted_file_path(uri);
        return std::string{uri};
}

std::string dropped_uris_text(const char* const* uris)
{
        std::string text;
        // A null list, or one that is empty, leaves `text` empty. Empty entries and file URIs that
        // fail to unescape add nothing.
        for (auto uri = uris; uri && *uri; ++uri) {
                if (**uri == '\0')
                        continue;
                auto item = dropped_item(*uri);
                if (!item)
                        continue;
                text += ' ';
                text += *item;
        }
        auto trimmed = CharPtr{g_strdup(text.c_str())};
        return g_strchomp(g_strchug(trimmed.get()));
}
