#pragma once
// What the runner answers without running anything: its usage and its
// version, and the opt-in exit code that makes failed steps visible to a
// scheduler.

#include <string>

namespace znx {

// The project's version, "major.minor.release.build".
const char* ProductVersion();

// What a parameter asks for instead of a run.
enum class TInfoRequest { irNone, irUsage, irVersion };

// Looks through the command-line parameters for "/?", "-h", "--help" (usage)
// and "--version". The first one found decides; every other parameter is
// left to the switch lookup, which ignores what it does not know.
TInfoRequest FindInfoRequest();

// The short usage text (Czech, in the system code page), ending with a line break.
std::string RunnerUsage();

// The version line, "vykonar <version>" and a line break.
std::string RunnerVersionLine();

// True when the environment asks for exit code 2 after a run that logged a
// failure: ZNX_EXIT_CODE=failures.
bool FailureExitCodeRequested();

// The exit code of a run that ended normally: 0, or 2 when the opt-in is
// given and a failure line was logged (or would have been, had the log
// still been written).
int RunExitCode(bool Failed);

} // namespace znx
