/*
 * Builds error texts by plain substitution, not printf: each overload turns its argument into text
 * for one shared helper.
 */
#include "platform/base/Exceptions.h"

#include <string_view>

namespace {

std::string Fill(const char* Format, std::string_view Directive, const std::string& Text) {
    std::string Result = Format;
    const auto At = Result.find(Directive);
    // Only the first match is filled; without one, the format comes back unchanged and Text is
    // dropped.
    if (At != std::string::npos)
        Result.replace(At, Directive.size(), Text);
    return Result;
}

} // namespace

std::string FormatMessage(const char* Format, const std::string& Arg) {
    return Fill(Format, "%s", Arg);
}

std::string FormatMessage(const char* Format, long long Arg) {
    return Fill(Format, "%d", std::to_string(Arg));
}
