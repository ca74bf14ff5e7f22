// SPDX-License-Identifier: BSD-2-Clause
#include "kernel_source.hh"

namespace {
int questions = 0;
}

KernelSource kernel_answering(pid_t pid, std::optional<std::string> path)
{
        // Resetting here makes kernel_questions count every lookup made since the latest
        // kernel_answering call, across all returned sources.
        questions = 0;
        return [pid, path](pid_t about) {
                ++questions;
                return about == pid ? path : std::nullopt;
        };
}

int kernel_questions()
{
        return questions;
}
