// The AI's tactics: what an object does once its script has ended. Sites
// track, ground objects stop, aircraft take off, climb out, patrol inside the
// battle box, or attack and manoeuvre by distance, aspect, the tier's
// aggressiveness and chance; and the altitude bands of their pitch targets.
#pragma once

// The current object's next movement state.
void ai_tactics();
// The pitch target (first state parameter) from the object's altitude.
void ai_altitude_band();
