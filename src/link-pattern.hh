// SPDX-License-Identifier: BSD-2-Clause
// The pattern that finds links in the terminal's text.
#pragma once

#include <glib.h>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <string_view>

// What a link never holds, besides what the pattern's classes leave out:
// controls (C0, DEL, C1), line and paragraph separators and the
// bidirectional formatting characters. "https://example.com/" U+202E
// "fdp.exe" reads "https://example.com/exe.pdf": the link ends before the
// override.
#define BRACKENFOLD_LINK_HIDDEN                                                          \
        "[:cntrl:]\\x{80}-\\x{9f}\\x{61c}\\x{200e}\\x{200f}\\x{2028}\\x{2029}"            \
        "\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}"

// A scheme, a first character that is no punctuation, or a bracketed IPv6
// address with an optional zone, then steps: a run of sentence punctuation
// followed by a run of other characters, a parenthesised part or a quoted
// one. Every group is atomic; punctuation at the end stays out of the link.
inline constexpr std::string_view terminal_link_pattern =
    "(?>https?|ftp|gopher|rtmp):\\/\\/"
    "(?>[^[:punct:][:space:]" BRACKENFOLD_LINK_HIDDEN "]"
    "|\\[[0-9a-f:]+(%[[:alnum:]_-]+)?\\])"
    "(?>(?>[.,!?:;]*)(?>[^][)(><\"\u201C\u201D.,!?:;[:space:]" BRACKENFOLD_LINK_HIDDEN "]+"
    "|\\([^)([:space:]" BRACKENFOLD_LINK_HIDDEN "]*\\)"
    "|\"[^\"[:space:]" BRACKENFOLD_LINK_HIDDEN "]*\"))+";

#undef BRACKENFOLD_LINK_HIDDEN

inline constexpr guint32 terminal_link_pattern_flags = PCRE2_MULTILINE | PCRE2_CASELESS;
