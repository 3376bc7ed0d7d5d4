// The paged text screens around a flight: the briefing before it, the
// debrief after it with the verdict's picture, the medals and the promotion
// offer.
#pragma once

// True when the player paged to the end with Enter, false on Esc. briefing 1
// shows a briefing, 0 a debrief.
bool frontend_text_page(char* page, int briefing, int x, int y, int w, int h);
bool frontend_briefing();  // the chosen mission's briefing on its own
bool frontend_debrief();
