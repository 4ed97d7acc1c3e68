/*
 * Builds the worker's task list, a gift sync task followed by a gift server task, in start order.
 */
#include "lumo_gift_server.h"
#include "lumo_gift_sync.h"
#include "lumo_update_task.h"

std::vector<std::unique_ptr<lumo_update_task>> lumo_make_update_tasks() {
    std::vector<std::unique_ptr<lumo_update_task>> tasks;
    tasks.push_back(std::make_unique<lumo_gift_sync>());
    tasks.push_back(std::make_unique<lumo_gift_server>());
    return tasks;
}
