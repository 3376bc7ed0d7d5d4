// The mission-runtime check (--overlay-test) and the mission dump (--mission-dump).
#pragma once

int mission_tool_main(int argc, char** argv);
