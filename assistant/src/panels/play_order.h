// Which song follows when one ends, by the music panel's play mode. Pure functions; the
// random mode takes its numbers from the caller (one generator seeded once per program).
#pragma once

#include <functional>

enum class CPlayMode { in_order = 1, list_loop = 2, repeat_one = 3, random = 4 };

// The stored mode, or in_order for a value outside 1..4.
CPlayMode lumo_play_mode(int stored);
// The caption of a mode ("顺序播放", "列表循环", "单曲循环", "随机播放").
const char* lumo_play_mode_name(CPlayMode mode);

// The index of the song to play after song `current` of `count` songs (count > 0, current in
// 0..count-1), or -1 when the music stops (the last song in order). random gives non-negative
// numbers; the random mode never repeats the current song while there are two or more.
int lumo_next_song(CPlayMode mode, int current, int count, const std::function<unsigned()>& random);
