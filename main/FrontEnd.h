// The whole life of a run: console set-up, usage, library start, creation of
// the test objects, the tools' thread, shut-down. Returns the exit code.
#pragma once

int RunFrontEnd(int argc, char** argv);
