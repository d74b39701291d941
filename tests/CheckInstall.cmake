# Installs the build into a fresh prefix and starts the installed tovo in the MCP role, which
# lives in a module: the reply to "initialize" shows that the module was found and loaded.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "install failed: ${installed}")
endif()
set(files bin/tovo bin/tovoctl lib/tovo/tovo-application.so lib/tovo/tovo-mcp.so)
# The desktop module loads the panel module from beside itself.
if(EXISTS "${BUILD_DIR}/tovo-desktop.so")
  list(APPEND files lib/tovo/tovo-desktop.so lib/tovo/tovo-panel.so)
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(WRITE "${PREFIX}/initialize.json"
  "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"params\":{}}\n")
execute_process(COMMAND "${PREFIX}/bin/tovo" __mcp
  INPUT_FILE "${PREFIX}/initialize.json"
  OUTPUT_VARIABLE reply ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 10)
if(NOT status EQUAL 0 OR NOT reply MATCHES "\"serverInfo\"")
  message(FATAL_ERROR "installed tovo __mcp: status ${status}, reply '${reply}', errors '${errors}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
