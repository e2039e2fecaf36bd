// Runs a test tool as a process of its own and waits for it.
#pragma once

#include <string>
#include <vector>

// Runs `program` (a path as the build names it) with `arguments`, waits for
// it to end and returns its exit code; -1 when it could not be run or did
// not exit normally.
int RunToolProcess(const std::string& program, const std::vector<std::string>& arguments);
