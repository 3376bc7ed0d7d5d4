/*
 * Hooks three mods into other modules at start: save_text installs mod_save_text_write as the
 * roster's after-save hook, roster_first and absolute_throttle each set a flag.
 */
#include "core/mod.h"

#include <string>

#include "core/bind.h"
#include "core/config.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"

void mod_save_text_start() { roster_set_after_save(mod_save_text_write); }

int mod_save_text_write(const uint8_t* image, const char* roster_path) {
  const std::string path = std::string(roster_path) + ".txt";
  const std::string text = roster_text_form(image);
  return paths_replace_file(path.c_str(), text.data(), text.size()) ? 0 : -1;
}

void mod_roster_first_start() { frontend_set_roster_first(true); }

void mod_absolute_throttle_start() { bind_set_absolute_throttle(true); }
