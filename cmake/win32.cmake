# Windows configuration: the add-on, the test helper add-on and the Windows
# unit tests (run under Wine through the toolchain's emulator).
set(QV_NAPI_INCLUDE "${QV_NODE_MODULES}/node-api-headers/include")
set(QV_NAPI_DEF "${QV_NODE_MODULES}/node-api-headers/def/node_api.def")
set(QV_ADDON_API_INCLUDE "${QV_NODE_MODULES}/node-addon-api")

set(QV_WIN_DEFINES
  WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00
  NAPI_VERSION=8 NAPI_DISABLE_CPP_EXCEPTIONS NODE_ADDON_API_ENABLE_MAYBE
  # A throw into an environment that is being torn down is dropped, not fatal.
  NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)
target_compile_definitions(qv_logic PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# Failures are values in this code base; nothing throws.
target_compile_options(qv_logic PRIVATE -fno-exceptions)

# Node-API is imported from "node.exe" and bound lazily (delay-load import
# library), so that the loader's request can be answered with whatever the
# host executable is called.
set(QV_NAPI_DELAY_LIB "${CMAKE_BINARY_DIR}/libnode_api_delay.a")
add_custom_command(
  OUTPUT "${QV_NAPI_DELAY_LIB}"
  COMMAND ${QV_MINGW_PREFIX}-dlltool -d "${QV_NAPI_DEF}" -D node.exe -y "${QV_NAPI_DELAY_LIB}"
  DEPENDS "${QV_NAPI_DEF}"
  COMMENT "Delay-load import library for the Node-API host")
add_custom_target(qv_napi_delay_lib DEPENDS "${QV_NAPI_DELAY_LIB}")

# The IP helper is no KnownDLL, so the loader would look for it first beside
# the add-on: the add-on imports it bound at first use instead, and the hook
# loads it from System32 (see core/host_binding_win.cpp). The test programs
# import it as usual.
set(QV_IPHLPAPI_DELAY_LIB "${CMAKE_BINARY_DIR}/libiphlpapi_delay.a")
# The names as the target's import library spells them: i686 decorates a
# stdcall name with its argument bytes, x86_64 has one calling convention.
if(QV_NODE_ARCH STREQUAL "ia32")
  set(QV_STDCALL_GetAdaptersAddresses "@20")
  set(QV_STDCALL_4 "@4")
  set(QV_SYMBOL_PREFIX "_")
else()
  set(QV_STDCALL_GetAdaptersAddresses "")
  set(QV_STDCALL_4 "")
  set(QV_SYMBOL_PREFIX "")
endif()
set(QV_IPHLPAPI_DEF "${CMAKE_BINARY_DIR}/iphlpapi-delay.def")
configure_file("${CMAKE_SOURCE_DIR}/cmake/iphlpapi-delay.def.in" "${QV_IPHLPAPI_DEF}" @ONLY)
add_custom_command(
  OUTPUT "${QV_IPHLPAPI_DELAY_LIB}"
  COMMAND ${QV_MINGW_PREFIX}-dlltool -d "${QV_IPHLPAPI_DEF}" -D iphlpapi.dll -k
          -y "${QV_IPHLPAPI_DELAY_LIB}"
  DEPENDS "${QV_IPHLPAPI_DEF}"
  COMMENT "Delay-load import library for the IP helper")
add_custom_target(qv_iphlpapi_delay_lib DEPENDS "${QV_IPHLPAPI_DELAY_LIB}")

# OLE Automation, bound at first use as well (cmake/oleaut32-delay.def.in says
# why); the default delay-load helper loads it, a KnownDLL, from System32.
set(QV_OLEAUT32_DELAY_LIB "${CMAKE_BINARY_DIR}/liboleaut32_delay.a")
set(QV_OLEAUT32_DEF "${CMAKE_BINARY_DIR}/oleaut32-delay.def")
configure_file("${CMAKE_SOURCE_DIR}/cmake/oleaut32-delay.def.in" "${QV_OLEAUT32_DEF}" @ONLY)
add_custom_command(
  OUTPUT "${QV_OLEAUT32_DELAY_LIB}"
  COMMAND ${QV_MINGW_PREFIX}-dlltool -d "${QV_OLEAUT32_DEF}" -D oleaut32.dll -k
          -y "${QV_OLEAUT32_DELAY_LIB}"
  DEPENDS "${QV_OLEAUT32_DEF}"
  COMMENT "Delay-load import library for OLE Automation")
add_custom_target(qv_oleaut32_delay_lib DEPENDS "${QV_OLEAUT32_DELAY_LIB}")
# Each function's first-use stub is asked for by name: the code reaches the
# functions through their import slots only (the headers declare them
# dllimport), and GNU ld on i686 then keeps the slots but leaves the stubs
# out, the slots holding 0.
file(STRINGS "${QV_OLEAUT32_DEF}" QV_OLEAUT32_FUNCTIONS REGEX "^[A-Za-z][A-Za-z0-9_@]*$")
list(REMOVE_ITEM QV_OLEAUT32_FUNCTIONS EXPORTS)
set(QV_OLEAUT32_STUBS "")
foreach(fn IN LISTS QV_OLEAUT32_FUNCTIONS)
  list(APPEND QV_OLEAUT32_STUBS "LINKER:--undefined=${QV_SYMBOL_PREFIX}${fn}")
endforeach()

set(QV_SYSTEM_LIBS user32 advapi32 ole32 oleaut32 uuid wbemuuid wlanapi psapi ntdll)

# Windows side: thin system calls, no Node-API.
add_library(qv_win STATIC ${QV_WIN_SOURCES})
target_include_directories(qv_win PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(qv_win PUBLIC ${QV_WIN_DEFINES})
target_compile_options(qv_win PRIVATE ${QV_WARNINGS} -fno-exceptions)
target_link_libraries(qv_win PUBLIC qv_logic ${QV_SYSTEM_LIBS})

function(qv_node_addon target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".node")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_include_directories(${target} SYSTEM PRIVATE "${QV_NAPI_INCLUDE}" "${QV_ADDON_API_INCLUDE}")
  target_compile_definitions(${target} PRIVATE ${QV_WIN_DEFINES})
  target_compile_options(${target} PRIVATE ${QV_WARNINGS} -fno-exceptions)
  add_dependencies(${target} qv_napi_delay_lib)
  target_link_libraries(${target} PRIVATE "${QV_NAPI_DELAY_LIB}" ${QV_SYSTEM_LIBS})
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--no-undefined)
endfunction()

# The add-on: the one module file the script side loads.
qv_node_addon(quorvane ${QV_BINDING_SOURCES})
add_dependencies(quorvane qv_iphlpapi_delay_lib qv_oleaut32_delay_lib)
# The delay-load libraries come right after the code that imports from them,
# before the system import libraries qv_win brings.
target_link_libraries(quorvane PRIVATE qv_win qv_logic "${QV_IPHLPAPI_DELAY_LIB}" "${QV_OLEAUT32_DELAY_LIB}")
# The stubs asked for, and the library that has them, ahead of everything
# else on the command line: the system's import library, which qv_win brings
# too, would otherwise answer for them.
target_link_options(quorvane PRIVATE ${QV_OLEAUT32_STUBS} "${QV_OLEAUT32_DELAY_LIB}")
# The package ships it where its loader looks, one folder per architecture:
# one Node-API binary for Node.js and Electron alike. The shipped copy is stripped of its
# symbols and debug sections; the build folder keeps the full one for
# debugging (gdb, addr2line on a crash address).
set(QV_PREBUILD_DIR "${CMAKE_SOURCE_DIR}/prebuilds/win32-${QV_NODE_ARCH}")
set(QV_PREBUILD "${QV_PREBUILD_DIR}/quorvane.napi.node")
add_custom_command(TARGET quorvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QV_PREBUILD_DIR}"
  COMMAND "${CMAKE_STRIP}" --strip-all -o "${QV_PREBUILD}" $<TARGET_FILE:quorvane>
  COMMENT "Stripped prebuilt binary for the package")

# Test-only helper add-on (never shipped): message pumping, input injection,
# windows and processes for the add-on tests.
file(GLOB QV_HELPER_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/test/helper/*.cpp")
# The add-on's value rules and WMI row converters: the tests feed them crafted values no system gives (a unit test of converters that need a script host), and the helper builds its own results by the same rules.
qv_node_addon(quorvane_test_helper ${QV_HELPER_SOURCES} "${CMAKE_SOURCE_DIR}/src/core/values_binding.cpp"
  "${CMAKE_SOURCE_DIR}/src/wmi/wmi_binding.cpp")
target_include_directories(quorvane_test_helper PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(quorvane_test_helper PRIVATE qv_win qv_logic iphlpapi)

# The package load's floor in the bench: a trivial Node-API add-on, never
# shipped, built as the add-on is.
qv_node_addon(bench_floor_addon "${CMAKE_SOURCE_DIR}/bench/floor_addon/floor_addon.cpp")

# Small Windows programs the add-on tests start as other processes.
file(GLOB QV_FIXTURE_PROGRAMS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/test/fixtures/*.c" "${CMAKE_SOURCE_DIR}/test/fixtures/*.cpp")
foreach(src IN LISTS QV_FIXTURE_PROGRAMS)
  get_filename_component(name "${src}" NAME_WE)
  add_executable(fixture_${name} "${src}")
  set_target_properties(fixture_${name} PROPERTIES OUTPUT_NAME "${name}" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fixtures")
  target_compile_definitions(fixture_${name} PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  target_link_libraries(fixture_${name} PRIVATE user32)
  target_compile_options(fixture_${name} PRIVATE -Wall -Wextra -Werror)
endforeach()

# The import table: Windows system DLLs and the Node-API host only.
add_test(NAME addon_import_table
  COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/check-imports.sh" ${QV_MINGW_PREFIX} $<TARGET_FILE:quorvane>)
add_test(NAME prebuild_import_table
  COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/check-imports.sh" ${QV_MINGW_PREFIX} "${QV_PREBUILD}")

# The owner of the add-on's state under a stepped system clock: a Wine server
# of its own, under libfaketime, driven from Linux.
add_test(NAME owner_under_stepped_clock
  COMMAND node --test "${CMAKE_SOURCE_DIR}/test/clock/owner.test.js")
# The host of this build's architecture, also when ctest runs by hand.
set_tests_properties(owner_under_stepped_clock PROPERTIES TIMEOUT 180 ENVIRONMENT "QV_ARCH=${QV_NODE_ARCH}")

# Windows unit tests: pieces that need Windows types, run under Wine.
file(GLOB_RECURSE QV_WIN_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/test/unit/*_wintest.cpp")
if(QV_WIN_UNIT_TESTS)
  add_subdirectory("${QV_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  add_executable(qv_win_unit_tests ${QV_WIN_UNIT_TESTS} "${CMAKE_SOURCE_DIR}/test/unit/wmi/wql.cpp")
  target_include_directories(qv_win_unit_tests PRIVATE "${CMAKE_SOURCE_DIR}/test/unit")
  target_link_libraries(qv_win_unit_tests PRIVATE qv_win qv_logic GTest::gmock_main iphlpapi)
  # COM objects implemented by the tests have no virtual destructor, by design.
  target_compile_options(qv_win_unit_tests PRIVATE ${QV_WARNINGS} -Wno-non-virtual-dtor)
  add_test(NAME win_unit_tests COMMAND qv_win_unit_tests)
  # One process for every case: a case that hangs ends the run at this limit.
  set_tests_properties(win_unit_tests PROPERTIES TIMEOUT 300)
endif()
