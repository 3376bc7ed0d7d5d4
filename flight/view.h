// The world viewer and flight-model harness: --view, --fly, --fly-script.
#pragma once

int view_main(int argc, char** argv);
