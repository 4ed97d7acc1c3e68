#include "lumo_update_task.h"

std::vector<std::unique_ptr<lumo_update_task>> lumo_make_update_tasks() {
    std::vector<std::unique_ptr<lumo_update_task>> tasks;
    // The gift synchronisation and the gift server join here.
    return tasks;
}
