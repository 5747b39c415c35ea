#pragma once
// How the game's picture files are named, for every window that loads them:
// "<name>.png", animation frames "<clip>_<n>.png", and "slices.txt" lines
// "<name> <border>" for panels stretched with a fixed border.

#include <map>
#include <string>

namespace poromina::drivers {

// Names come from the scene, but a picture is only ever read from inside its folder.
bool is_plain_sprite_name(const std::string& name);
// The file stem of a clip's frames ("Goblin_Walk" -> "goblin_walk").
std::string clip_stem(const std::string& clip);
// The frame shown after `progress` laps of a clip of `frames` frames; a clip
// that does not loop stays on its last frame.
int animation_frame_index(int frames, float progress, bool loops);
std::map<std::string, int> parse_slices(const std::string& text);

}  // namespace poromina::drivers
