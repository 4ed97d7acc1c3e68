// This build has no effect resources: effect messages and getRes fail.
#include "lumo_service_parts.h"

std::unique_ptr<lumo_effect_store> lumo_create_effect_store(const lumo_service_context&) {
    return nullptr;
}
