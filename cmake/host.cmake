# Host configuration: unit tests of the deciding logic, with fakes of the
# system interfaces.
if(QV_SANITIZE)
  set(QV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(qv_logic PUBLIC ${QV_SAN_FLAGS})
  target_link_options(qv_logic PUBLIC ${QV_SAN_FLAGS})
endif()

add_subdirectory("${QV_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

file(GLOB_RECURSE QV_UNIT_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/test/unit/*_test.cpp")
# The WQL reader checks the add-on's query texts in tests only; the add-on
# never parses WQL.
add_executable(qv_unit_tests ${QV_UNIT_TESTS} "${CMAKE_SOURCE_DIR}/test/unit/wmi/wql.cpp")
target_include_directories(qv_unit_tests PRIVATE "${CMAKE_SOURCE_DIR}/test/unit")
target_link_libraries(qv_unit_tests PRIVATE qv_logic GTest::gmock_main)
target_compile_options(qv_unit_tests PRIVATE ${QV_WARNINGS})

include(GoogleTest)
# Each case is its own CTest test with a limit of its own, so that a case
# that hangs (a wake-up lost) fails by name within it rather than holding the
# stage: every case takes well under a second, sanitizers on.
gtest_discover_tests(qv_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 30)
