/*
 * Pure mapping of play modes: stored number to mode, mode to caption, and mode plus current index
 * to the next index. Only the random mode draws from the caller's generator.
 */
#include "panels/play_order.h"

CPlayMode lumo_play_mode(int stored) {
    if (stored < static_cast<int>(CPlayMode::in_order) ||
        stored > static_cast<int>(CPlayMode::random))
        return CPlayMode::in_order;
    return static_cast<CPlayMode>(stored);
}

const char* lumo_play_mode_name(CPlayMode mode) {
    switch (mode) {
        case CPlayMode::list_loop:
            return "列表循环";
        case CPlayMode::repeat_one:
            return "单曲循环";
        case CPlayMode::random:
            return "随机播放";
        case CPlayMode::in_order:
            break;
    }
    return "顺序播放";
}

int lumo_next_song(CPlayMode mode, int current, int count,
                   const std::function<unsigned()>& random) {
    switch (mode) {
        case CPlayMode::in_order:
            // With count 5, current 4 gives -1 here but 0 under list_loop.
            return current + 1 < count ? current + 1 : -1;
        case CPlayMode::list_loop:
            return current + 1 < count ? current + 1 : 0;
        case CPlayMode::repeat_one:
            return current;
        case CPlayMode::random: {
            int pick = static_cast<int>(random() % static_cast<unsigned>(count));
            // With one song, the first draw (always 0) is kept; otherwise draws repeat until one
            // differs from current.
            while (count >= 2 && pick == current)
                pick = static_cast<int>(random() % static_cast<unsigned>(count));
            return pick;
        }
    }
    return -1;
}
