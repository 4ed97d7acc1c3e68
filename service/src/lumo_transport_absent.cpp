// This build has no media transport: sending and receiving stay on the page link.
#include "lumo_service_parts.h"

std::unique_ptr<lumo_media_transport> lumo_create_media_transport(const lumo_service_context&) {
    return nullptr;
}
