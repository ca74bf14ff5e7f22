// SPDX-License-Identifier: BSD-2-Clause
// What must hold of the configuration reader whatever the file holds.
// Shared by the configuration fuzzer and the unit tests that replay its
// corpus.
#pragma once

#include "configreader.hh"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <string>
#include <string_view>

namespace config_checks {

// The groups of `file`, each with its keys, in the key file's order.
inline std::vector<std::pair<std::string, std::vector<std::string>>> layout(GKeyFile* file)
{
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
        auto names = StrvPtr{g_key_file_get_groups(file, nullptr)};
        for (auto group = names.get(); *group; ++group)
                groups.emplace_back(*group, strv_to_vector(StrvPtr{
                                                g_key_file_get_keys(file, *group, nullptr,
                                                                    nullptr)}.get()));
        return groups;
}

using NulValues = std::unordered_map<std::string, std::unordered_set<std::string>>;

// Whether `found` (what values_with_nul() gives for `data`) names exactly
// the values of the key file's keys that it cuts short at a NUL byte. The key file's own verdict: with every NUL byte
// made one it keeps in a value, the values that change are those that held
// one. Only where that leaves the file's groups and keys as they were: a
// NUL byte at a line's start, or behind a group's name, hides the rest of
// the line, which the changed byte would not.
inline std::optional<std::string> nul_verdict_fault(std::string_view data, NulValues found)
{
        auto file = KeyFilePtr{g_key_file_new()};
        auto marked = KeyFilePtr{g_key_file_new()};
        auto marked_data = std::string{data};
        std::ranges::replace(marked_data, '\0', '\x01');
        if (!g_key_file_load_from_data(file.get(), data.data(), data.size(), G_KEY_FILE_NONE,
                                       nullptr) ||
            !g_key_file_load_from_data(marked.get(), marked_data.data(), marked_data.size(),
                                       G_KEY_FILE_NONE, nullptr))
                return std::nullopt;
        auto groups = layout(file.get());
        if (groups != layout(marked.get()))
                return std::nullopt;
        NulValues cut;
        for (auto const& [group, keys] : groups)
                for (auto const& key : keys) {
                        auto value = CharPtr{g_key_file_get_value(file.get(), group.c_str(),
                                                                  key.c_str(), nullptr)};
                        auto whole = CharPtr{g_key_file_get_value(
                            marked.get(), group.c_str(), key.c_str(), nullptr)};
                        if (g_strcmp0(value.get(), whole.get()) != 0)
                                cut[group].insert(key);
                }
        // A key the key file left out (a translation for another locale,
        // say) is never read.
        for (auto& named : found)
                std::erase_if(named.second, [&](auto const& key) {
                        return !g_key_file_has_key(file.get(), named.first.c_str(), key.c_str(),
                                                   nullptr);
                });
        std::erase_if(found, [](auto const& group) { return group.second.empty(); });
        if (found != cut)
                return std::string{"the values cut at a NUL byte are not those found"};
        return std::nullopt;
}

} // namespace config_checks
