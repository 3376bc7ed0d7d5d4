// The debrief test screen: a debrief produced from the command line without flying.
#pragma once

bool debrief_test_screen(const char* end, const char* hooks, int fate, const char* debrief_picks,
                         int raw_score);
