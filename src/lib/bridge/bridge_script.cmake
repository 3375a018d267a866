# Embeds src/lib/bridge/bridge_script.js as a C++ string. Sets ORR_BRIDGE_SCRIPT_SOURCE to the generated
# .cpp (defining orr::detail::bridge_script_template()); editing the .js re-runs the configure step.
set(_orr_bridge_js ${CMAKE_SOURCE_DIR}/src/lib/bridge/bridge_script.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orr_bridge_js})
file(READ ${_orr_bridge_js} _orr_bridge_js_text)
string(FIND "${_orr_bridge_js_text}" ")orrjs\"" _orr_bridge_delimiter)
if(NOT _orr_bridge_delimiter EQUAL -1)
  message(FATAL_ERROR "bridge_script.js must not contain the raw-string delimiter )orrjs\"")
endif()
set(ORR_BRIDGE_SCRIPT_SOURCE ${CMAKE_BINARY_DIR}/generated/bridge_script_data.cpp)
file(WRITE ${ORR_BRIDGE_SCRIPT_SOURCE}.new
"// Generated from src/lib/bridge/bridge_script.js; do not edit.
#include <string_view>
namespace orr::detail {
std::string_view bridge_script_template()
{
    static constexpr std::string_view text = R\"orrjs(${_orr_bridge_js_text})orrjs\";
    return text;
}
} // namespace orr::detail
")
file(COPY_FILE ${ORR_BRIDGE_SCRIPT_SOURCE}.new ${ORR_BRIDGE_SCRIPT_SOURCE} ONLY_IF_DIFFERENT)
