#pragma once
class CSettings;

// Runs one check and, when it went past the schedule, stamps the current time
// into a freshly loaded copy of "Config.ini" so that values another program
// wrote meanwhile survive.
void RunChecker(const CSettings& settings);

// The whole life of the process: settings, language, check, teardown.
// Always returns 0.
int RunProgram();
