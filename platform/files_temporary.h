#pragma once
// The names of the atomic file's temporaries, shared by both systems'
// implementations (platform/files.h): ".~<pid>-<six letters or digits>~<name>".

#include <string>

namespace znx::files_detail {

// A fresh temporary name for the target's file name, written by process Pid.
std::string TemporaryName(unsigned long Pid, const std::string& Name);

// The process that wrote a temporary of that file name; 0 when Entry is no
// such temporary.
unsigned long TemporaryOwner(const std::string& Entry, const std::string& Name);

} // namespace znx::files_detail
