// Explore mode: free flight over a year's map, dropping markers.
#pragma once

bool explore_choose(const char* argument);  // FILE.json or YEAR
