// The song and sound-effect tool: --play-song and --sfx, live or to a WAV file.
#pragma once

int sound_tool_main(int argc, char** argv);
