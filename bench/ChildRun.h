#pragma once

#include <string>
#include <utility>
#include <vector>

/// What one run of a child program to its first painted window cost.
struct TFirstPaint {
    double Ms = 0;     // from just before the start to the first flush of a painted window
    long MaxRssKb = 0; // the child's peak resident memory up to then
};

/// Starts Program (no arguments) with the environment plus Env, the Qt widget painting log on
/// its standard error, and waits for the log's first flush of a top-level window: the moment
/// the first painted frame leaves the program. The child is then killed and reaped. Throws
/// std::runtime_error when it cannot be started, ends first, or does not paint within
/// TimeoutMs.
TFirstPaint RunToFirstPaint(const std::string& Program,
                            const std::vector<std::pair<std::string, std::string>>& Env,
                            int TimeoutMs);
