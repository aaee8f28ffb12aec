// `morvik-server staff ...`: staff members and the Lark app from the command
// line, on the same database file as the service. Passwords and the app
// secret come from standard input (not echoed on a terminal), never from
// the command line, where other users could read them.
#pragma once

#include <string>
#include <vector>

namespace morvik::staff {

extern const char* const kStaffUsage;

// `args` follow "staff"; returns the exit status.
int run_staff_command(const std::vector<std::string>& args);

}  // namespace morvik::staff
