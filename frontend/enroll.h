// The pilot roster screen ("enroll"): the four pilot slots, enrolling,
// deleting, loading and saving pilots.
#pragma once

bool frontend_roster();  // false on Esc
void frontend_roster_help();
