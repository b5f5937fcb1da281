// What a show author sees of a script without playing it: its script log, or the error the player gives.
#pragma once

#include <string>

// True with the script log document in `output`; false with the player's message in `output`, led by the
// event's location when the message is about one event (an effect name no factory knows).
bool InspectScript(const std::string& path, std::string& output);
