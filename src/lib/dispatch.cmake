# The command bridge and dispatcher as a library of their own, for tests that must not pull in
# the rest of the shell. Included by the test areas; the application gets the same files
# through orr_shell.
if(NOT TARGET orr_dispatch)
  include(${CMAKE_SOURCE_DIR}/src/lib/bridge_script.cmake)
  add_library(orr_dispatch STATIC
    ${CMAKE_SOURCE_DIR}/src/lib/bridge_host.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/bridge_install.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/bridge_protocol.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/bridge_script.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/dispatch_command.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/dispatch_decode.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/event_hub.cpp
    ${CMAKE_SOURCE_DIR}/src/lib/plugins_router.cpp
    ${ORR_BRIDGE_SCRIPT_SOURCE})
  target_include_directories(orr_dispatch PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(orr_dispatch PUBLIC orr_core orr_context orr_platform_api)
endif()
