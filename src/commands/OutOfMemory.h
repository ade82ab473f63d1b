#pragma once

#include <string>

namespace qw {

struct Context;

/// "There is not enough memory to <action>, so nothing was <undone>."
std::string notEnoughMemory(const std::string& action, const std::string& undone);

/// Runs one user command; when memory runs out on the way, the command's own lists are left as
/// they were and the user is told so, instead of the program ending.
void runCommand(Context& ctx, void (*command)(Context&));

} // namespace qw
