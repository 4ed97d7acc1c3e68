// This build has no show recorder: LUMO_UI_RECORD fails.
#include "lumo_service_parts.h"

std::unique_ptr<lumo_show_recorder> lumo_create_show_recorder(const lumo_service_context&,
                                                              lumo_media_transport*) {
    return nullptr;
}
