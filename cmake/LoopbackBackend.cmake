# The test configuration (ORRIVALE_LOOPBACK_BACKEND=ON): the product talks to the project's fake
# service on a loopback port that belongs to this build tree, in the environment "development".
#
# The port is fixed when the tree is configured, so the executable, the pages it serves and the
# end-to-end harness agree on it without any run-time setting in the product. It is derived from
# the build tree's path, so two checkouts on one machine (each with its own harness runs) do not
# answer each other's product; it lies below the kernel's ephemeral range, where no outgoing
# connection is given it by chance. Set ORRIVALE_LOOPBACK_PORT to choose another.
string(SHA256 _orr_port_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_orr_port_hash}" 0 6 _orr_port_hash)
math(EXPR _orr_port "20000 + (0x${_orr_port_hash} % 10000)")
set(ORRIVALE_LOOPBACK_PORT "${_orr_port}" CACHE STRING "Loopback port of the fake service in the test configuration")
if(NOT ORRIVALE_LOOPBACK_PORT MATCHES "^[0-9]+$" OR ORRIVALE_LOOPBACK_PORT LESS 1024 OR ORRIVALE_LOOPBACK_PORT GREATER 65535)
  message(FATAL_ERROR "ORRIVALE_LOOPBACK_PORT must be a port number from 1024 to 65535, not '${ORRIVALE_LOOPBACK_PORT}'")
endif()

# Normal variables shadow the production values of the cache for every area of this tree; the
# cache keeps them, so turning the option off gives the production build again.
set(ORRIVALE_BACKEND_URL "http://127.0.0.1:${ORRIVALE_LOOPBACK_PORT}")
set(ORRIVALE_ENVIRONMENT "development")
message(STATUS "Test configuration: backend ${ORRIVALE_BACKEND_URL}, environment ${ORRIVALE_ENVIRONMENT}")
